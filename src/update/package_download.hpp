#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "update/pending_update.hpp"
#include "update/result.hpp"

namespace quillet::update {

// Receives the download progress events ({"event": "Started" | "Progress" | "Finished", ...})
// in order. It must not throw; an event it cannot deliver is simply lost.
using DownloadEventSink = std::function<void(const nlohmann::json& event)>;

/// Fetches the update's package into memory, reporting progress; a non-2xx status fails with
/// "`Download request failed with status: 404 Not Found`" and the like.
Result<std::string> downloadPackage(const PendingUpdate& update, const DownloadEventSink& onEvent);

}  // namespace quillet::update

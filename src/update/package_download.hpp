#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "update/package_file.hpp"
#include "update/pending_update.hpp"
#include "update/result.hpp"

namespace quillet::update {

// Receives the download progress events ({"event": "Started" | "Progress" | "Finished", ...})
// in order. It must not throw; an event it cannot deliver is simply lost. "Progress" comes at
// most a few times a second, its `chunkLength` counting the bytes since the previous one.
using DownloadEventSink = std::function<void(const nlohmann::json& event)>;

/// Fetches the update's package into a private temporary file, reporting progress; a non-2xx
/// status fails with "`Download request failed with status: 404 Not Found`" and the like.
Result<PackageFile> downloadPackage(const PendingUpdate& update, const DownloadEventSink& onEvent);

}  // namespace quillet::update

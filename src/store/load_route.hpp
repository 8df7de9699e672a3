#pragma once

#include <functional>
#include <string_view>

#include "assets/asset_server.hpp"
#include "store/store_worker.hpp"

namespace quillet::store {

// The reserved path of the own origin that answers what `store.load` answers, as a JSON
// document. A command's answer crosses into the document far slower than a response of the
// own scheme, and a conversation can hold tens of megabytes.
inline constexpr std::string_view kLoadPath = "/__store__/load";

/// Takes a request of `url` naming the reserved path (any query or fragment ignored): the
/// stored values are read and written out on `worker`'s thread, after every call queued there
/// before (so the answer reflects every write sent earlier), and handed to `finish` from that
/// thread, as application/json with status 200 or the failure's text with status 500. False,
/// and `finish` is never called, for every other URL.
bool answerStoreRequest(StoreWorker& worker, std::string_view url, std::string_view origin,
                        std::function<void(assets::AssetResponse)> finish);

}  // namespace quillet::store

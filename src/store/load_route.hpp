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

// The same values, faster for a long conversation: the JSON object of every value text except
// `messages` kept as rows, on one line; then, when `messages` is kept as rows, a line break
// and the rows as one JSON list, their stored texts joined without escaping them into one
// string. No row can reach into the first line, which holds no line break.
inline constexpr std::string_view kSplitLoadPath = "/__store__/load-split";

// The query that makes the split answer give the rows as a JSON list of their texts, each a
// JSON string, so that one row that is not JSON costs the document only that row.
inline constexpr std::string_view kEachRowQuery = "rows=each";

/// Takes a request of `url` naming one of the reserved paths (any query or fragment ignored):
/// the stored values are read and written out on `worker`'s thread, after every call queued
/// there before (so the answer reflects every write sent earlier), and handed to `finish` from
/// that thread, with status 200 or the failure's text with status 500. False, and `finish` is
/// never called, for every other URL.
bool answerStoreRequest(StoreWorker& worker, std::string_view url, std::string_view origin,
                        std::function<void(assets::AssetResponse)> finish);

}  // namespace quillet::store

#pragma once

#include "bridge/command_router.hpp"
#include "store/store_worker.hpp"

namespace quillet::store {

/// Registers the settings store's commands, each answered from `worker`'s thread in the order
/// the calls arrived:
/// - `store.load` {rows: "each" or absent} → {key: value text, ...} for every stored key; with
///   `rows`, `messages` kept as rows comes as a list of the rows' texts;
/// - `store.set` {key, value: text or null (an absent value counts as null)} → null;
/// - `store.splice` {key: "messages", start, deleteCount, entries: [text, ...]} → null.
/// Arguments are checked before anything is queued. `worker` must outlive every call.
void registerStoreService(bridge::CommandRouter& router, StoreWorker& worker);

/// The object `store.load` answers with.
bridge::JsonResult storedValuesObject(StoredValues values);

}  // namespace quillet::store

/*
 * Exposes the settings database to the document as three bridge commands. Each handler checks its
 * arguments on the calling thread, then moves the responder and the checked values into a task
 * posted to the worker. That task runs later on the worker's thread, calls the database and
 * settles the call with a result or with the failure's text prefixed by the command name. A bad
 * argument throws before anything is posted, so it never reaches the database.
 */
#include "store/store_service.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillet::store {
namespace {

constexpr std::string_view kMessagesKey = "messages";

[[noreturn]] void badArgument(const bridge::CommandRequest& request, std::string_view key,
                              std::string_view problem) {
  throw bridge::ArgumentError("invalid args `" + std::string(key) + "` for command `" +
                              request.name + "`: " + std::string(problem));
}

// Null becomes none, which stays distinct from an empty text: for `store.set`, none removes the
// key while "" is stored as its value.
std::optional<std::string> textOrNull(const bridge::CommandRequest& request, std::string_view key) {
  const nlohmann::json& value = request.args.raw(key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) {
    badArgument(request, key, "expected a string or null, got " + bridge::describeJsonType(value));
  }
  return value.get<std::string>();
}

double number(const bridge::CommandRequest& request, std::string_view key) {
  const nlohmann::json& value = request.args.raw(key);
  if (!value.is_number()) {
    badArgument(request, key, "expected a number, got " + bridge::describeJsonType(value));
  }
  return value.get<double>();
}

std::vector<std::string> texts(const bridge::CommandRequest& request, std::string_view key) {
  const nlohmann::json& value = request.args.raw(key);
  if (!value.is_array()) {
    badArgument(request, key,
                "expected an array of strings, got " + bridge::describeJsonType(value));
  }
  std::vector<std::string> result;
  result.reserve(value.size());
  for (const nlohmann::json& entry : value) {
    // One entry that is not a string refuses the whole call: ["a", 3] throws, so "a" is not
    // written either. An empty array passes and yields no entries, which lets a splice only
    // remove.
    if (!entry.is_string()) {
      badArgument(
          request, key,
          "expected an array of strings, got " + bridge::describeJsonType(entry) + " among them");
    }
    result.push_back(entry.get<std::string>());
  }
  return result;
}

// Settles the call once the queued write has run.
void answer(bridge::Responder& responder, const std::string& command, const StoreStatus& status) {
  // A status that holds something is a failure; an empty one means success.
  if (status) {
    responder.reject(command + ": " + status->message);
  } else {
    responder.resolve(nullptr);
  }
}

}  // namespace

bridge::JsonResult storedValuesObject(StoredValues values) {
  bridge::JsonResult object = bridge::JsonResult::object();
  for (auto& [key, value] : values) object[key] = std::move(value);
  return object;
}

void registerStoreService(bridge::CommandRouter& router, StoreWorker& worker) {
  router.add("store.load", [&worker](bridge::CommandRequest& request) {
    const std::optional<std::string> rows = textOrNull(request, "rows");
    if (rows && *rows != "each") badArgument(request, "rows", "expected \"each\" or null");
    // "each" selects kEach, null selects kInValues, and any other text has already been refused
    // above.
    const RowsForm form = rows ? RowsForm::kEach : RowsForm::kInValues;
    // Taken only after the checks, so a throw leaves the responder in the request. It is shared
    // because a Task is a std::function, whose callable must be copyable.
    auto responder = std::make_shared<bridge::Responder>(std::move(request.responder));
    worker.post([responder, command = request.name, form](StoreDatabase& database) {
      LoadOutcome outcome = database.load(form);
      if (outcome.failure) {
        responder->reject(command + ": " + outcome.failure->message);
        return;
      }
      bridge::JsonResult values = storedValuesObject(std::move(outcome.values));
      // Messages kept as rows become a list here, such as ["1","2"]; without `rows` the same
      // entries come as the single text "[1,2]".
      if (outcome.eachRow) values[std::string(kMessagesKey)] = std::move(*outcome.eachRow);
      responder->resolve(std::move(values));
    });
  });

  router.add("store.set", [&worker](bridge::CommandRequest& request) {
    std::string key = request.args.string("key");
    std::optional<std::string> value = textOrNull(request, "value");
    auto responder = std::make_shared<bridge::Responder>(std::move(request.responder));
    worker.post([responder, command = request.name, key = std::move(key),
                 value = std::move(value)](StoreDatabase& database) {
      answer(*responder, command, database.set(key, value));
    });
  });

  router.add("store.splice", [&worker](bridge::CommandRequest& request) {
    if (request.args.string("key") != kMessagesKey) {
      badArgument(request, "key", "only `messages` is kept one row per entry");
    }
    // Passed on unrounded and unclamped, so a negative start such as -1 reaches the database's
    // splice as it is.
    const double start = number(request, "start");
    const double deleteCount = number(request, "deleteCount");
    std::vector<std::string> entries = texts(request, "entries");
    auto responder = std::make_shared<bridge::Responder>(std::move(request.responder));
    worker.post([responder, command = request.name, start, deleteCount,
                 entries = std::move(entries)](StoreDatabase& database) {
      answer(*responder, command, database.splice(start, deleteCount, entries));
    });
  });
}

}  // namespace quillet::store

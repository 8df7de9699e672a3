/*
 * Gives a check's outcome one fixed shape, so a caller can branch on `available` without testing
 * which keys exist.
 */
#include "update/pending_update.hpp"

namespace quillet::update {

nlohmann::ordered_json updateCheckResult(const PendingUpdate* update, std::uint32_t rid) {
  nlohmann::ordered_json result;
  if (!update) {
    // Nothing is stored without an update, so `rid` is ignored here and the answer carries null;
    // the versions are empty texts, not null.
    result["rid"] = nullptr;
    result["available"] = false;
    result["currentVersion"] = "";
    result["version"] = "";
    result["date"] = nullptr;
    result["body"] = nullptr;
    return result;
  }
  result["rid"] = rid;
  result["available"] = true;
  result["currentVersion"] = update->currentVersion;
  result["version"] = update->version;
  result["date"] = update->date ? nlohmann::ordered_json(formatUpdateDate(*update->date))
                                : nlohmann::ordered_json(nullptr);
  result["body"] =
      update->body ? nlohmann::ordered_json(*update->body) : nlohmann::ordered_json(nullptr);
  return result;
}

}  // namespace quillet::update

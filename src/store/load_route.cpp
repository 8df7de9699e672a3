#include "store/load_route.hpp"

#include <future>
#include <string>

#include "store/store_service.hpp"

namespace quillet::store {
namespace {

constexpr const char* kJsonType = "application/json";
constexpr const char* kTextType = "text/plain";
constexpr int kStatusOk = 200;
constexpr int kStatusFailed = 500;

}  // namespace

std::optional<assets::AssetResponse> answerStoreRequest(StoreWorker& worker, std::string_view url,
                                                        std::string_view origin) {
  const std::string_view path = url.substr(0, url.find_first_of("?#"));
  if (!path.starts_with(origin) || path.substr(origin.size()) != kLoadPath) return std::nullopt;

  std::promise<LoadOutcome> loaded;
  std::future<LoadOutcome> outcome = loaded.get_future();
  worker.post([&loaded](StoreDatabase& database) { loaded.set_value(database.load()); });
  LoadOutcome values = outcome.get();

  assets::AssetResponse response;
  response.accessControlAllowOrigin = std::string(origin);
  std::string body;
  if (values.failure) {
    response.status = kStatusFailed;
    response.contentType = kTextType;
    body = "store.load: " + values.failure->message;
  } else {
    response.status = kStatusOk;
    response.contentType = kJsonType;
    body = storedValuesObject(std::move(values.values))
               .dump(-1, ' ', false, bridge::JsonResult::error_handler_t::replace);
  }
  response.body.assign(body.begin(), body.end());
  return response;
}

}  // namespace quillet::store

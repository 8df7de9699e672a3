#include "store/load_route.hpp"

#include <string>

#include "store/store_service.hpp"

namespace quillet::store {
namespace {

constexpr const char* kJsonType = "application/json";
constexpr const char* kTextType = "text/plain";
constexpr int kStatusOk = 200;
constexpr int kStatusFailed = 500;

}  // namespace

bool answerStoreRequest(StoreWorker& worker, std::string_view url, std::string_view origin,
                        std::function<void(assets::AssetResponse)> finish) {
  const std::string_view path = url.substr(0, url.find_first_of("?#"));
  if (!path.starts_with(origin) || path.substr(origin.size()) != kLoadPath) return false;

  // Reading and writing out a long conversation takes seconds on a busy machine: all of it
  // happens here, never on the thread that draws the window.
  worker.post([finish = std::move(finish), origin = std::string(origin)](StoreDatabase& database) {
    LoadOutcome values = database.load();
    assets::AssetResponse response;
    response.accessControlAllowOrigin = origin;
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
    finish(std::move(response));
  });
  return true;
}

}  // namespace quillet::store

#include "store/load_route.hpp"

#include <string>

#include "store/store_service.hpp"

namespace quillet::store {
namespace {

constexpr const char* kJsonType = "application/json";
constexpr const char* kTextType = "text/plain";
constexpr int kStatusOk = 200;
constexpr int kStatusFailed = 500;

std::string jsonText(const bridge::JsonResult& value) {
  return value.dump(-1, ' ', false, bridge::JsonResult::error_handler_t::replace);
}

// Whether the query part of `url` (after "?", before "#") holds `parameter` exactly.
bool hasQueryParameter(std::string_view url, std::string_view parameter) {
  const std::size_t start = url.find('?');
  if (start == std::string_view::npos) return false;
  std::string_view query = url.substr(start + 1, url.find('#', start) - start - 1);
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    if (query.substr(0, end) == parameter) return true;
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

bool answerStoreRequest(StoreWorker& worker, std::string_view url, std::string_view origin,
                        std::function<void(assets::AssetResponse)> finish) {
  const std::string_view path = url.substr(0, url.find_first_of("?#"));
  if (!path.starts_with(origin)) return false;
  const std::string_view route = path.substr(origin.size());
  const bool split = route == kSplitLoadPath;
  if (!split && route != kLoadPath) return false;
  const RowsForm form = !split                                  ? RowsForm::kInValues
                        : hasQueryParameter(url, kEachRowQuery) ? RowsForm::kEach
                                                                : RowsForm::kApart;

  // Reading and writing out a long conversation takes seconds on a busy machine: all of it
  // happens here, never on the thread that draws the window.
  worker.post([finish = std::move(finish), origin = std::string(origin), split,
               form](StoreDatabase& database) {
    LoadOutcome values = database.load(form);
    assets::AssetResponse response;
    response.accessControlAllowOrigin = origin;
    std::string body;
    if (values.failure) {
      response.status = kStatusFailed;
      response.contentType = kTextType;
      body = "store.load: " + values.failure->message;
    } else {
      response.status = kStatusOk;
      response.contentType = split ? kTextType : kJsonType;
      body = jsonText(storedValuesObject(std::move(values.values)));
    }
    // Asked for only when the joined rows did not parse, so that each row is read on its own.
    if (values.eachRow) values.rows = jsonText(bridge::JsonResult(std::move(*values.eachRow)));
    // Escaping a conversation of tens of megabytes into one JSON string, and parsing it out
    // again in the document, took about as long as reading it from the database.
    const std::size_t rowsSize = values.rows ? values.rows->size() + 1 : 0;
    response.body.reserve(body.size() + rowsSize);
    response.body.assign(body.begin(), body.end());
    if (values.rows) {
      response.body.push_back('\n');
      response.body.insert(response.body.end(), values.rows->begin(), values.rows->end());
    }
    finish(std::move(response));
  });
  return true;
}

}  // namespace quillet::store

/*
 * Downloads an update's package into one string through httpGet and reports progress as JSON
 * events. The head handler lets only 2xx bodies through, and the body handler enforces the size
 * limit, emits events and appends. The outcome is then judged in order: no response, wrong status,
 * broken body, success.
 */
#include "update/package_download.hpp"

#include "update/http_status.hpp"
#include "update/limits.hpp"

namespace quillet::update {
namespace {

constexpr std::string_view kPackageAccept = "application/octet-stream";
constexpr std::string_view kUserAgent = "quillet-updater/1";

nlohmann::json startedEvent(const std::optional<std::uint64_t>& contentLength) {
  return {{"event", "Started"},
          {"data",
           {{"contentLength",
             contentLength ? nlohmann::json(*contentLength) : nlohmann::json(nullptr)}}}};
}

nlohmann::json progressEvent(std::size_t chunkLength) {
  return {{"event", "Progress"}, {"data", {{"chunkLength", chunkLength}}}};
}

void emit(const DownloadEventSink& onEvent, const nlohmann::json& event) {
  // Calling an empty std::function would throw, so a missing sink just means no events.
  if (onEvent) onEvent(event);
}

}  // namespace

Result<std::string> downloadPackage(const PendingUpdate& update, const DownloadEventSink& onEvent) {
  HttpGetRequest request{update.downloadUrl, update.headers, update.requestOptions};
  // Added after the update's own headers because httpGet keeps the last of each name, so these two
  // values win.
  request.headers.push_back({"Accept", std::string(kPackageAccept)});
  request.headers.push_back({"User-Agent", std::string(kUserAgent)});

  std::string package;
  std::optional<std::uint64_t> announced;
  bool started = false;
  const auto outcome = httpGet(
      request,
      [&](const HttpResponseHead& head) {
        announced = head.contentLength;
        // Refusing the body here skips error pages; the status itself is reported after the
        // transfer.
        return head.status >= 200 && head.status < 300;
      },
      [&](std::string_view piece) -> Status {
        // The buffer grows as pieces arrive; the announced size is only reported.
        if (package.size() + piece.size() > UpdateLimits::kMaxPackageBytes) {
          return fail("the update package is larger than " +
                      std::to_string(UpdateLimits::kMaxPackageBytes) + " bytes");
        }
        // "Started" waits for the first piece, so an empty package produces only "Finished".
        if (!started) {
          started = true;
          emit(onEvent, startedEvent(announced));
        }
        emit(onEvent, progressEvent(piece.size()));
        package.append(piece);
        return {};
      });

  // httpGet sets a failure whenever it returns no head, which makes this dereference valid.
  if (!outcome.head) return *outcome.failure;
  const long status = outcome.head->status;
  if (status < 200 || status >= 300) {
    std::string text = "`Download request failed with status: " + std::to_string(status);
    if (const auto reason = reasonPhrase(status); !reason.empty()) {
      text += " ";
      text += reason;
    }
    return fail(text + "`");
  }
  // A body that broke off or grew too large ends here, so "Finished" is sent only for a complete
  // package.
  if (outcome.failure) return *outcome.failure;
  emit(onEvent, {{"event", "Finished"}});
  return package;
}

}  // namespace quillet::update

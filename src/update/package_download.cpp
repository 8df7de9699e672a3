#include "update/package_download.hpp"

#include <chrono>

#include "update/http_status.hpp"
#include "update/limits.hpp"

namespace quillet::update {
namespace {

constexpr std::string_view kPackageAccept = "application/octet-stream";
constexpr std::string_view kUserAgent = "quillet-updater/1";
// A fast connection delivers tens of thousands of pieces; the document needs a few updates a
// second to draw its progress, and every event costs it a message.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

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

// Sums the pieces into "Progress" events: the first piece at once, then at most one event per
// interval, and what is left before "Finished".
class ProgressReporter {
 public:
  explicit ProgressReporter(const DownloadEventSink& onEvent) : onEvent_(onEvent) {}

  void received(std::size_t length) {
    unreported_ += length;
    const auto now = std::chrono::steady_clock::now();
    if (reported_ && now - lastReport_ < kProgressInterval) return;
    reported_ = true;
    lastReport_ = now;
    flush();
  }

  void flush() {
    if (unreported_ == 0) return;
    emit(onEvent_, progressEvent(unreported_));
    unreported_ = 0;
  }

 private:
  const DownloadEventSink& onEvent_;
  std::size_t unreported_ = 0;
  bool reported_ = false;
  std::chrono::steady_clock::time_point lastReport_;
};

}  // namespace

Result<PackageFile> downloadPackage(const PendingUpdate& update, const DownloadEventSink& onEvent) {
  HttpGetRequest request{update.downloadUrl, update.headers, update.requestOptions};
  request.headers.push_back({"Accept", std::string(kPackageAccept)});
  request.headers.push_back({"User-Agent", std::string(kUserAgent)});

  auto package = PackageFile::create();
  if (!package) return package.failure();
  ProgressReporter progress(onEvent);
  std::optional<std::uint64_t> announced;
  bool started = false;
  const auto outcome = httpGet(
      request,
      [&](const HttpResponseHead& head) {
        announced = head.contentLength;
        return head.status >= 200 && head.status < 300;
      },
      [&](std::string_view piece) -> Status {
        // The file grows as pieces arrive; the announced size is only reported.
        if (package->size() + piece.size() > UpdateLimits::kMaxPackageBytes) {
          return fail("the update package is larger than " +
                      std::to_string(UpdateLimits::kMaxPackageBytes) + " bytes");
        }
        if (!started) {
          started = true;
          emit(onEvent, startedEvent(announced));
        }
        if (Status kept = package->append(piece); !kept) return kept;
        progress.received(piece.size());
        return {};
      });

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
  if (outcome.failure) return *outcome.failure;
  progress.flush();
  emit(onEvent, {{"event", "Finished"}});
  return package;
}

}  // namespace quillet::update

/*
 * Runs HTTP requests through curl's multi interface on one worker thread and writes each answer as
 * frames into its channel. start registers a Transfer and asks for a proxy; the reply posts
 * beginHop, which sets up a curl handle for one hop. The callbacks collect the head and offer body
 * bytes, and finish then ends the answer, fails it or passes it to redirect, which goes round
 * through startHop again. Other threads reach the worker through posted commands, so transfers and
 * their handles need no lock, and a command for an id that is gone does nothing.
 */
#include "transport/transfer_engine.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "transport/limits.hpp"
#include "transport/redirect_rules.hpp"
#include "transport/request_envelope.hpp"

namespace quillet::transport {
namespace {

std::string upperCase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

void initialiseCurlOnce() {
  // Creators on several threads wait here until the first has finished the global setup.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Headers curl adds on its own unless told not to; the request carries only what the
// document gave.
constexpr std::array<std::string_view, 3> kCurlDefaults = {"Accept", "Expect", "Content-Type"};

// One request, from its first hop to the end of its answer. Worker thread only.
struct Transfer {
  std::uint64_t id = 0;
  // curl reads the body from this object without copying it, so the body must stay unchanged while
  // a handle uses it.
  OutgoingRequest request;
  std::shared_ptr<ResponseChannel> channel;
  std::string hopUrl;
  std::size_t redirects = 0;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::array<char, CURL_ERROR_SIZE> error{};
  // The response being read.
  ResponseHead head;
  // Once set, further header lines are trailers and are ignored. It is not reset between hops,
  // because a followed redirect delivers no head.
  bool headDelivered = false;
  bool hasLocation = false;
  // Set when this hop's answer is a redirect to follow; the rest of that answer is read and
  // discarded.
  bool following = false;
  // True while curl holds a piece the channel refused.
  bool paused = false;

  void startResponse() {
    head = ResponseHead{};
    hasLocation = false;
  }

  // Works with no handle as well, as between hops or after a failed setup. The header list is
  // freed after the handle, because curl uses the list without copying it.
  void release(CURLM* multi) {
    if (easy) {
      // Removing a transfer that has not finished closes its connection.
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
      easy = nullptr;
    }
    curl_slist_free_all(headerList);
    headerList = nullptr;
  }
};

void deliverHead(Transfer& transfer) {
  transfer.headDelivered = true;
  transfer.head.url = transfer.hopUrl;
  transfer.head.redirected = transfer.redirects > 0;
  transfer.head.id = transfer.id;
  transfer.channel->putHead(transfer.head);
}

void endOfHead(Transfer& transfer) {
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  // An interim answer (100 Continue and the like) comes before the real one.
  if (status < 200) return transfer.startResponse();
  transfer.head.status = static_cast<int>(status);
  // A redirect status without a Location falls through and is delivered as an ordinary answer.
  if (isRedirectStatus(status) && transfer.hasLocation) {
    // The next hop waits until curl reports this one done; finish then acts on the flag.
    transfer.following = true;
    return;
  }
  deliverHead(transfer);
}

// curl calls this for each header line, including the status line and the blank line that ends the
// head. Returning anything but the full length would make curl abort the transfer, so skipped
// lines are reported as consumed too.
size_t onHeaderLine(char* data, size_t size, size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::string_view line(data, size * count);
  // Trailers after the body, and the lines of an answer that is only a redirect, are not
  // part of what the document sees.
  if (transfer.headDelivered || transfer.following) return line.size();
  if (line.starts_with("HTTP/")) {
    transfer.startResponse();
    // "HTTP/1.1 200 OK": the reason phrase follows the status code.
    const auto codeAt = line.find(' ');
    // A line such as "HTTP/2 200" has no second space and leaves the status text empty.
    const auto reasonAt =
        codeAt == std::string_view::npos ? std::string_view::npos : line.find(' ', codeAt + 1);
    if (reasonAt != std::string_view::npos) {
      transfer.head.statusText = std::string(trimmed(line.substr(reasonAt + 1)));
    }
    return line.size();
  }
  const std::string_view content = trimmed(line);
  if (content.empty()) {
    endOfHead(transfer);
    return line.size();
  }
  auto& headers = transfer.head.headers;
  // The raw line is tested, because trimming has already removed the leading blank from content.
  if ((line[0] == ' ' || line[0] == '\t') && !headers.empty()) {
    // A folded line continues the previous value.
    headers.back().second += ' ';
    headers.back().second += content;
    return line.size();
  }
  const auto colon = content.find(':');
  if (colon == std::string_view::npos) return line.size();
  const std::string_view name = trimmed(content.substr(0, colon));
  headers.emplace_back(std::string(name), std::string(trimmed(content.substr(colon + 1))));
  if (equalsIgnoringCase(name, "location")) transfer.hasLocation = true;
  return line.size();
}

size_t onBodyPiece(char* data, size_t size, size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::string_view piece(data, size * count);
  if (transfer.following) return piece.size();
  // Keeps the frame order, head before data, even if no head has been delivered by now.
  if (!transfer.headDelivered) deliverHead(transfer);
  if (!transfer.channel->offerData(piece)) {
    // curl hands the same bytes over again once the transfer is resumed.
    transfer.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  return piece.size();
}

// Sets the request's method and body; false if curl refuses them.
bool setMethod(CURL* easy, const OutgoingRequest& request) {
  const std::string method = upperCase(request.method);
  if (method == "GET") return curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  if (method == "HEAD") return curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
  // fetch sends a body (perhaps empty, with its length) for these, and for others only when
  // there is one.
  const bool sendsBody =
      method == "POST" || method == "PUT" || method == "PATCH" || !request.body.empty();
  bool ok = true;
  if (sendsBody) {
    // The size is set explicitly, so curl does not measure the body as a C string and zero bytes
    // in it are sent.
    ok = curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(request.body.size())) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
  }
  if (method != "POST") {
    // This replaces only the verb on the request line. A PUT therefore uses the POST setup above
    // for its body, and a DELETE without a body goes out as a plain request with its own verb.
    ok = ok && curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
  }
  return ok;
}

curl_slist* headerList(const OutgoingRequest& request) {
  curl_slist* list = nullptr;
  const auto add = [&list](const std::string& line) {
    // On failure curl returns null and leaves the old list intact, so the old pointer is kept and
    // can still be freed.
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
  };
  for (const auto& [name, value] : request.headers) {
    // "Name;" is curl's way of sending a header with an empty value.
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  for (std::string_view own : kCurlDefaults) {
    const bool given =
        std::any_of(request.headers.begin(), request.headers.end(),
                    [own](const auto& header) { return equalsIgnoringCase(header.first, own); });
    // A name with nothing after the colon tells curl to leave out its own header. Without this, a
    // POST would gain a form Content-Type the document never gave.
    if (!given) add(std::string(own) + ":");
  }
  return list;
}

}  // namespace

// The mutex guards commands alone. The transfers map belongs to the worker thread, so other
// threads must go through post.
struct TransferEngine::Worker {
  Dispatch dispatch;
  // Weak, because the engine owns this worker and a strong pointer would keep both alive for ever.
  std::weak_ptr<TransferEngine> engine;
  CURLM* multi = curl_multi_init();
  std::mutex mutex;
  std::deque<std::function<void()>> commands;
  std::atomic<bool> stopping = false;
  // curl keeps the address of each Transfer as callback context, so they are held by pointer and
  // stay in place when the map rehashes.
  std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> transfers;
  std::thread thread;

  ~Worker() {
    // The flag is set before the wakeup so that the woken loop sees it. The thread is joined
    // before the multi handle it uses is cleaned up.
    stopping = true;
    curl_multi_wakeup(multi);
    if (thread.joinable()) thread.join();
    curl_multi_cleanup(multi);
  }

  void post(std::function<void()> command) {
    {
      std::lock_guard guard(mutex);
      commands.push_back(std::move(command));
    }
    // A wakeup sent before the worker starts to poll makes that poll return at once, so the
    // command does not wait out the timeout.
    curl_multi_wakeup(multi);
  }

  void run() {
    while (!stopping) {
      // Commands run first, so a hop they add is started by the perform call in the same round.
      // The poll then sleeps until there is socket activity, a wakeup or one second has passed.
      runCommands();
      int running = 0;
      curl_multi_perform(multi, &running);
      finishDone();
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // The window is gone: everything in flight stops and its connection closes.
    for (auto& [id, transfer] : transfers) {
      transfer->release(multi);
      transfer->channel->putFailure("the request was cancelled");
    }
    transfers.clear();
  }

  void runCommands() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard guard(mutex);
      // The batch runs without the lock, so a command may itself post; what it posts runs in the
      // next round.
      batch.swap(commands);
    }
    for (auto& command : batch) command();
  }

  void fail(Transfer& transfer, std::string_view message) {
    // The failure is queued first, since drop destroys the transfer. Callers must not touch the
    // reference afterwards.
    transfer.channel->putFailure(message);
    drop(transfer.id);
  }

  // Writes no frame, so a cancelled request's channel gets neither an end nor a failure from here.
  void drop(std::uint64_t id) {
    const auto found = transfers.find(id);
    if (found == transfers.end()) return;
    found->second->release(multi);
    transfers.erase(found);
  }

  void beginHop(std::uint64_t id, const ProxyChoice& proxy) {
    // The request may have been cancelled while the proxy was being looked up.
    const auto found = transfers.find(id);
    if (found == transfers.end()) return;
    Transfer& transfer = *found->second;
    if (transfer.channel->abandoned()) return drop(id);
    if (!proxy.failure.empty()) return fail(transfer, proxy.failure);
    transfer.easy = curl_easy_init();
    transfer.headerList = headerList(transfer.request);
    transfer.startResponse();
    transfer.following = false;
    // An empty buffer lets finish tell whether curl wrote a message for this hop.
    transfer.error[0] = '\0';
    CURL* easy = transfer.easy;
    // The chain stops at the first option curl refuses, and the handle joins the multi handle
    // last, so a half-configured hop never starts. curl's own redirect following is off because
    // each hop needs its own proxy lookup and header rules. The proxy's CONNECT reply is
    // suppressed so that onHeaderLine does not take it for the server's head.
    const bool configured =
        easy && curl_easy_setopt(easy, CURLOPT_URL, transfer.hopUrl.c_str()) == CURLE_OK &&
        // An empty proxy means a direct connection, whatever the environment says.
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE,
                         static_cast<long>(kLimits.maxDataPayloadBytes)) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error.data()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, 2L << 20) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBodyPiece) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList) == CURLE_OK &&
        setMethod(easy, transfer.request) && curl_multi_add_handle(multi, easy) == CURLM_OK;
    if (!configured) fail(transfer, "the request could not be prepared");
  }

  void resume(std::uint64_t id) {
    const auto found = transfers.find(id);
    if (found == transfers.end() || !found->second->paused || !found->second->easy) return;
    // The flag is cleared first because curl_easy_pause may call onBodyPiece with the held bytes
    // before it returns, and a new refusal must be able to set it again.
    found->second->paused = false;
    curl_easy_pause(found->second->easy, CURLPAUSE_CONT);
  }

  void finishDone() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      void* owner = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
      // The result is passed by value, since finish may remove the handle and curl's message does
      // not outlive that.
      finish(*static_cast<Transfer*>(owner), message->data.result);
    }
  }

  void finish(Transfer& transfer, CURLcode result) {
    // Data frames may already have gone out; the failure frame after them marks the body as cut
    // off.
    if (result != CURLE_OK) {
      const std::string detail =
          transfer.error[0] != '\0' ? transfer.error.data() : curl_easy_strerror(result);
      return fail(transfer, detail);
    }
    if (transfer.following) return redirect(transfer);
    if (!transfer.headDelivered) deliverHead(transfer);
    transfer.channel->putEnd();
    drop(transfer.id);
  }

  void redirect(Transfer& transfer) {
    char* location = nullptr;
    // curl gives the Location resolved to an absolute URL, in memory owned by the handle, so it is
    // copied before release.
    curl_easy_getinfo(transfer.easy, CURLINFO_REDIRECT_URL, &location);
    if (!location) return fail(transfer, "the redirect's Location is not a valid URL");
    const std::string to(location);
    // The count starts at zero, so with a limit of 20 the twentieth redirect is followed and the
    // twenty-first fails.
    if (transfer.redirects >= kLimits.maxRedirects) {
      return fail(transfer, "the server redirected too many times");
    }
    if (std::string why = targetRefusal(to); !why.empty()) {
      return fail(transfer, "a redirect was not followed: " + why);
    }
    RedirectedRequest next = redirectedRequest(transfer.head.status, transfer.request.method,
                                               transfer.request.headers, transfer.hopUrl, to);
    // The handle goes before the request changes, because it still points at the body and the
    // header list. The transfer stays in the map without a handle until beginHop, so cancel still
    // finds it and resume ignores it.
    transfer.release(multi);
    transfer.request.method = std::move(next.method);
    transfer.request.headers = std::move(next.headers);
    if (!next.keepsBody) transfer.request.body.clear();
    transfer.hopUrl = to;
    transfer.redirects += 1;
    // The proxy lookup is started from the dispatch thread, as this one must keep serving other
    // transfers.
    dispatch([engine = engine, id = transfer.id, to] {
      if (auto self = engine.lock()) self->startHop(id, to);
    });
  }
};

TransferEngine::TransferEngine(Dispatch dispatch, ProxyLookup lookup)
    : dispatch_(std::move(dispatch)), lookup_(std::move(lookup)) {}

std::shared_ptr<TransferEngine> TransferEngine::create(Dispatch dispatch, ProxyLookup lookup) {
  initialiseCurlOnce();
  std::shared_ptr<TransferEngine> engine(new TransferEngine(dispatch, std::move(lookup)));
  engine->worker_ = std::make_unique<Worker>();
  Worker& worker = *engine->worker_;
  // Both fields are set before the thread starts, because the worker reads them without a lock.
  worker.dispatch = std::move(dispatch);
  worker.engine = engine;
  worker.thread = std::thread([&worker] { worker.run(); });
  return engine;
}

// Destroying worker_ stops and joins the thread, so this waits for the loop to end. It is defined
// here because Worker must be a complete type.
TransferEngine::~TransferEngine() = default;

std::uint64_t TransferEngine::start(OutgoingRequest request,
                                    std::shared_ptr<ResponseChannel> channel) {
  // Shared by all engines in the process, so ids do not repeat between them. The first is 1, which
  // leaves 0 as the unset value.
  static std::atomic<std::uint64_t> lastId = 0;
  const std::uint64_t id = ++lastId;
  // Copied before the request is moved from, as it is needed again for the first hop.
  std::string url = request.url;
  auto transfer = std::make_unique<Transfer>();
  transfer->id = id;
  transfer->hopUrl = url;
  transfer->request = std::move(request);
  transfer->channel = std::move(channel);
  // std::function needs a copyable callable, so the transfer travels in a shared_ptr. It is moved
  // into the map before curl has seen its address.
  worker_->post([worker = worker_.get(), shared = std::shared_ptr<Transfer>(std::move(transfer))] {
    worker->transfers.emplace(shared->id, std::make_unique<Transfer>(std::move(*shared)));
  });
  // The insertion is already queued, so beginHop finds the transfer even if the lookup answers at
  // once.
  startHop(id, std::move(url));
  return id;
}

void TransferEngine::startHop(std::uint64_t id, std::string url) {
  // The callback holds the engine weakly, so a late answer after shutdown is dropped. It only
  // posts, so the curl work stays on the worker.
  lookup_(url, [engine = weak_from_this(), id](ProxyChoice choice) {
    auto self = engine.lock();
    if (!self) return;
    self->worker_->post([worker = self->worker_.get(), id, choice = std::move(choice)] {
      worker->beginHop(id, choice);
    });
  });
}

void TransferEngine::cancel(std::uint64_t id) {
  worker_->post([worker = worker_.get(), id] { worker->drop(id); });
}

// Meant for when take reports resume; it has no effect on a transfer that is not paused.
void TransferEngine::resume(std::uint64_t id) {
  worker_->post([worker = worker_.get(), id] { worker->resume(id); });
}

}  // namespace quillet::transport

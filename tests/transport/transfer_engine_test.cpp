/*
 * Drives the transfer engine against a scripted loopback server and checks the framed answer it
 * produces. `fetch` is the common path: it starts a request, runs the engine's callbacks from a
 * queue on the test's own thread, drains the response channel into one string and folds the
 * unframed pieces into an `Answer`. The tests then look at redirects, interim answers and the
 * headers sent. The last test uses the response channel by itself, without engine or server.
 */
#include "transport/transfer_engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "scripted_http_server.hpp"
#include "unframe.hpp"

// The libcurl worker below the web view: one request against a local server, its answer read
// as the document would read it, frame by frame.
namespace quillet::transport {
namespace {

using test_support::ScriptedHttpServer;
using test_support::unframe;

// The thread the engine calls back on: tasks queued from any thread, run by the test.
class TaskQueue {
 public:
  // The returned function keeps a pointer to this queue, so the queue must outlive everything that
  // holds it.
  Dispatch dispatch() {
    return [this](std::function<void()> task) {
      std::lock_guard guard(mutex_);
      tasks_.push_back(std::move(task));
      ready_.notify_one();
    };
  }

  // Runs tasks until `done` holds; false after `deadline` without it.
  bool runUntil(const std::function<bool()>& done, std::chrono::seconds deadline) {
    // One fixed end time for the whole run, not a fresh allowance per task. It matters only while
    // the queue is empty: tasks already waiting still run after it has passed.
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_until(lock, until, [this] { return !tasks_.empty(); })) return false;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      // Released before the task runs, since a task may queue another one and the mutex cannot be
      // locked twice by one thread.
      lock.unlock();
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

struct Answer {
  nlohmann::json head;  // null without a head frame
  std::string body;
  std::string failure;  // the failure frame's message; empty after an end frame
  int proxyLookups = 0;
};

// Sends `request` through a fresh engine (direct connections) and reads the whole answer.
Answer fetch(OutgoingRequest request) {
  // Declared before the engine and the channel so that it is destroyed after them; both hold its
  // dispatch function.
  TaskQueue queue;
  int lookups = 0;
  auto engine =
      TransferEngine::create(queue.dispatch(), [&lookups](const std::string&, auto answer) {
        // Counts the lookups and answers at once with a default choice, so a test can tell how
        // many addresses were asked about.
        ++lookups;
        answer(ProxyChoice{});
      });
  auto channel = std::make_shared<ResponseChannel>(queue.dispatch());
  std::string bytes;
  bool finished = false;
  // Takes until nothing is left, as one call may find more than a buffer's worth. `finished` is
  // read before the break because it may come with a count of zero.
  channel->setReadyListener([&] {
    char buffer[8192];
    for (;;) {
      const auto taken = channel->take(buffer, sizeof buffer);
      bytes.append(buffer, taken.count);
      if (taken.finished) finished = true;
      if (taken.count == 0) break;
    }
  });
  engine->start(std::move(request), channel);
  EXPECT_TRUE(queue.runUntil([&] { return finished; }, std::chrono::seconds(20)))
      << "the answer did not end";
  Answer answer;
  answer.proxyLookups = lookups;
  // Several data frames join into one body. An end frame matches none of these kinds and so leaves
  // `failure` empty.
  for (const auto& [kind, payload] : unframe(bytes)) {
    if (kind == 'H') answer.head = nlohmann::json::parse(payload);
    if (kind == 'D') answer.body += payload;
    // The fallback "?" keeps `failure` non-empty even when the frame has no message, so the
    // failure is not mistaken for success.
    if (kind == 'F') answer.failure = nlohmann::json::parse(payload).value("message", "?");
  }
  return answer;
}

OutgoingRequest get(std::string url,
                    std::vector<std::pair<std::string, std::string>> headers = {}) {
  return OutgoingRequest{std::move(url), "GET", std::move(headers), ""};
}

// "/hops/N" redirects to "/hops/N-1"; "/hops/0" is the page.
std::string redirectChain(const std::string& head) {
  // For "GET /hops/3 HTTP/1.1" the match is at 4, and 6 more characters lead to the "3"; stoi
  // stops at the space, and the answer points to "/hops/2".
  const auto at = head.find("/hops/");
  const int left = std::stoi(head.substr(at + 6));
  if (left == 0) return "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\narrived";
  return "HTTP/1.1 302 Found\r\nLocation: /hops/" + std::to_string(left - 1) +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

TEST(TransferEngine, FollowsRedirectsUpToTheLimitAndNoFurther) {
  ScriptedHttpServer server(redirectChain);
  // The shortest chain and the longest one still allowed; one more redirect is tried below and
  // must fail without any head frame.
  for (std::size_t hops : {std::size_t{1}, kLimits.maxRedirects}) {
    const Answer answer = fetch(get(server.url("/hops/" + std::to_string(hops))));
    ASSERT_TRUE(answer.failure.empty()) << hops << ": " << answer.failure;
    EXPECT_EQ(answer.head["status"], 200) << hops;
    EXPECT_EQ(answer.head["url"], server.url("/hops/0")) << hops;
    EXPECT_EQ(answer.head["redirected"], true) << hops;
    EXPECT_EQ(answer.body, "arrived") << hops;
    // Every hop goes where the desktop's proxy settings say for its own address.
    EXPECT_EQ(answer.proxyLookups, static_cast<int>(hops) + 1) << hops;
  }
  const Answer tooMany =
      fetch(get(server.url("/hops/" + std::to_string(kLimits.maxRedirects + 1))));
  EXPECT_EQ(tooMany.failure, "the server redirected too many times");
  EXPECT_TRUE(tooMany.head.is_null());
}

TEST(TransferEngine, AnInterimAnswerIsNotTheHead) {
  ScriptedHttpServer server([](const std::string&) {
    // Both heads arrive in one answer, so the engine has to tell them apart by status and not by
    // when they arrive.
    return std::string(
        "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n"
        "HTTP/1.1 200 OK\r\nX-Final: yes\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  });
  const Answer answer = fetch(get(server.url("/early")));
  ASSERT_TRUE(answer.failure.empty()) << answer.failure;
  EXPECT_EQ(answer.head["status"], 200);
  const auto& headers = answer.head["headers"];
  EXPECT_NE(std::find(headers.begin(), headers.end(), nlohmann::json::array({"X-Final", "yes"})),
            headers.end())
      << headers.dump();
  // The Link header belongs to the 103 answer and must not leak into the final headers.
  EXPECT_EQ(std::find(headers.begin(), headers.end(),
                      nlohmann::json::array({"Link", "</style.css>; rel=preload"})),
            headers.end())
      << headers.dump();
  EXPECT_EQ(answer.body, "ok");
}

TEST(TransferEngine, SendsHeadersAsGivenAnEmptyValueIncluded) {
  ScriptedHttpServer server([](const std::string&) {
    return std::string("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  });
  const Answer answer =
      fetch(get(server.url("/echo"), {{"X-Empty", ""}, {"Authorization", "Bearer sk-1"}}));
  ASSERT_TRUE(answer.failure.empty()) << answer.failure;
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string sent = server.requests()[0];
  // The line end right after the colon shows that the header was sent with no value. libcurl drops
  // a custom header written as a name and a bare colon, so an empty value needs its own handling.
  EXPECT_NE(sent.find("\r\nX-Empty:\r\n"), std::string::npos) << sent;
  // No closing line end is searched for, because `readHead` cuts the one after the last header.
  EXPECT_NE(sent.find("\r\nAuthorization: Bearer sk-1"), std::string::npos) << sent;
  // Nothing of curl's own defaults that the document did not ask for.
  EXPECT_EQ(sent.find("\r\nAccept:"), std::string::npos) << sent;
}

TEST(ResponseChannel, FinishedOnlyOnceEveryQueuedByteIsTaken) {
  // Tasks run inside the call itself, so this test needs no queue.
  ResponseChannel channel([](std::function<void()> task) { task(); });
  ResponseHead head;
  head.status = 200;
  channel.putHead(head);
  ASSERT_TRUE(channel.offerData("abcdef"));
  channel.putEnd();
  std::string bytes;
  // Smaller than the six data bytes, so a frame has to be handed out over several calls.
  char buffer[4];
  for (;;) {
    const auto taken = channel.take(buffer, sizeof buffer);
    bytes.append(buffer, taken.count);
    if (taken.finished) break;
    // Ends the test when no progress is made; without it a channel that never finishes would loop
    // forever.
    ASSERT_GT(taken.count, 0u) << "nothing left to take, yet not finished";
  }
  const auto frames = unframe(bytes);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1], std::make_pair('D', std::string("abcdef")));
  EXPECT_EQ(frames[2].first, 'E');
}

}  // namespace
}  // namespace quillet::transport

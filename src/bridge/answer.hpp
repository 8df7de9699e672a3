#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

namespace quillet::bridge {

// A command's result. Objects keep their members in insertion order, because some results
// (the update check) promise the document a member order.
using JsonResult = nlohmann::ordered_json;

// A command's one answer: a JSON result, or an error text.
struct CommandError {
  std::string message;
};
using Answer = std::variant<JsonResult, CommandError>;

// Delivers an answer to the document. Implementations may be called from any thread.
using AnswerSink = std::function<void(Answer)>;

// Answers one call exactly once; later answers are ignored, so a handler that fails after it
// already answered cannot confuse the document.
class Responder {
 public:
  explicit Responder(AnswerSink sink);
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  /// A call dropped without an answer is rejected, so the document never waits forever.
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  /// Settles the call with a result.
  void resolve(JsonResult result);
  /// Settles the call with an error text.
  void reject(std::string message);
  /// Whether the call has been settled.
  bool answered() const { return !sink_; }

 private:
  AnswerSink sink_;
};

}  // namespace quillet::bridge

/*
 * Settles a call through sink_, which is also the state: it is set while the call is pending and
 * empty once it has been answered or moved away.
 */
#include "bridge/answer.hpp"

#include <utility>

namespace quillet::bridge {

namespace {
constexpr const char* kDroppedCall = "the command ended without an answer";
}  // namespace

Responder::Responder(AnswerSink sink) : sink_(std::move(sink)) {}

// The exchange empties the source explicitly, because a moved-from std::function need not be empty
// and its destructor could then reject the call.
Responder::Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    reject(kDroppedCall);
    sink_ = std::exchange(other.sink_, nullptr);
  }
  return *this;
}

Responder::~Responder() { reject(kDroppedCall); }

void Responder::resolve(JsonResult result) {
  if (!sink_) return;
  auto sink = std::exchange(sink_, nullptr);
  sink(Answer{std::move(result)});
}

void Responder::reject(std::string message) {
  if (!sink_) return;
  auto sink = std::exchange(sink_, nullptr);
  sink(Answer{CommandError{std::move(message)}});
}

}  // namespace quillet::bridge

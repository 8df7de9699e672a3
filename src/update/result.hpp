#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quillet::update {

// A failure's text, as it reaches the document when a command rejects.
struct Failure {
  std::string message;
};

// A value or a failure text. Every fallible step of the updater returns one, so a failure
// travels up unchanged to the command that rejects with it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}            // NOLINT
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(state_).message; }
  Failure failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// The result of a step that yields nothing but may fail.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Failure failure) : failure_(std::move(failure)) {}  // NOLINT

  bool ok() const { return !failure_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return failure_->message; }
  Failure failure() const { return *failure_; }

 private:
  std::optional<Failure> failure_;
};

/// A failure with the given text.
inline Failure fail(std::string message) { return Failure{std::move(message)}; }

}  // namespace quillet::update

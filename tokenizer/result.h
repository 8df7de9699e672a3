#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quillet::tokenizer {

// Why an operation failed, as the text shown to the user.
struct Failure {
  std::string message;
};

// A value or the failure that prevented it; errors travel as values, never as exceptions.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  // True when a value is held.
  bool ok() const { return std::holds_alternative<T>(state_); }
  // The held value; only valid when ok().
  const T& value() const& { return std::get<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  // The failure text; only valid when !ok().
  const std::string& error() const { return std::get<Failure>(state_).message; }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace quillet::tokenizer

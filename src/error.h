#pragma once
// The failure values that travel from the tool's operations up to the run, which alone turns
// them into output and an exit status.

#include <string>
#include <utility>
#include <variant>

/// A failure, carrying the one line of text the run reports for it.
struct [[nodiscard]] Error {
  std::string text;
};

/// Either a value or the failure that prevented it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

/// The result of an operation that gives nothing but success or a failure.
using Status = Result<std::monostate>;

inline Status success() { return std::monostate{}; }

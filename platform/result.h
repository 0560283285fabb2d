// The outcome of a platform call: its value, or why it failed.
//
// A failure names the system function that failed and its error number as that function reported it
// (GetLastError on Windows; an errno value, or the Windows number a test fake was told to give, in the
// native lane), so that a caller can tell the operator why a step failed. Nothing of it crosses the host's
// interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <variant>

namespace orvel::platform {

struct Failure {
  // The failing function's name, e.g. "LoadLibraryExW"; text with static storage.
  const char* function = "";
  uint32_t code = 0;

  friend bool operator==(const Failure& a, const Failure& b);
};

// Reading the value of a failure is a fault of the caller, not an outcome: it ends the process, in every
// build, with a line naming the failure on the standard error (unbuffered: the line is out before the
// abort). Nothing is thrown: the plug-in must never throw across the host's interface, and throws nothing
// on its normal paths.
[[noreturn]] inline void ValueOfFailure(const Failure& failure) {
  std::fprintf(stderr, "orvel: the value of a failed platform call was read (%s failed with %lu)\n",
               failure.function != nullptr ? failure.function : "?",
               static_cast<unsigned long>(failure.code));
  std::abort();
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, failure) {}
  // A null pointer is no success: a failing call says why.
  Result(std::nullptr_t) = delete;

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value of a success; only to be asked for after ok(): asked of a failure, it ends the process.
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }
  T&& operator*() && { return std::move(Value()); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }

  // The value of a success, `fallback` for a failure.
  [[nodiscard]] T value_or(T fallback) const& { return ok() ? Value() : std::move(fallback); }
  [[nodiscard]] T value_or(T fallback) && { return ok() ? std::move(Value()) : std::move(fallback); }

  // The cause of a failure; an empty Failure for a success.
  [[nodiscard]] Failure failure() const { return ok() ? Failure{} : *std::get_if<1>(&state_); }

 private:
  // std::get would throw bad_variant_access on a failure; get_if lets the failure be named instead.
  T& Value() {
    if (T* value = std::get_if<0>(&state_))
      return *value;
    ValueOfFailure(*std::get_if<1>(&state_));
  }
  const T& Value() const { return const_cast<Result*>(this)->Value(); }

  std::variant<T, Failure> state_;
};

// The outcome of a call that gives nothing but success. Callers may ignore it where a failure changes
// nothing of what they do.
template <>
class Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failed_(true), failure_(failure) {}

  [[nodiscard]] bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] Failure failure() const { return failure_; }

 private:
  bool failed_ = false;
  Failure failure_;
};

inline bool operator==(const Failure& a, const Failure& b) {
  if (a.code != b.code)
    return false;
  const char* x = a.function;
  const char* y = b.function;
  while (*x != '\0' && *x == *y) {
    ++x;
    ++y;
  }
  return *x == *y;
}

}  // namespace orvel::platform

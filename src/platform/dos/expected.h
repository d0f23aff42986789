#pragma once

#include <utility>
#include <variant>

#include "platform/dos/run_error.h"

namespace truvo {

// The result of a call for whom a failure is one of the answers (a report asking where a
// name leads, say): the value, or the RunError that says why there is none. A run's own
// failures stay raised; this is where a raising layer meets such a caller, once.
template <typename T>
class Expected {
 public:
  Expected(T value) : result_(std::in_place_index<0>, std::move(value)) {}
  Expected(const RunError& error) : result_(std::in_place_index<1>, error) {}

  explicit operator bool() const { return result_.index() == 0; }
  const T& operator*() const { return std::get<0>(result_); }
  T& operator*() { return std::get<0>(result_); }
  const T* operator->() const { return &std::get<0>(result_); }
  T* operator->() { return &std::get<0>(result_); }
  // Only when there is no value.
  const RunError& error() const { return std::get<1>(result_); }

 private:
  std::variant<T, RunError> result_;
};

// What `call` returns, or the RunError it raises.
template <typename Call>
auto Attempt(Call&& call) -> Expected<decltype(call())> {
  try {
    return call();
  } catch (const RunError& error) {
    return error;
  }
}

}  // namespace truvo

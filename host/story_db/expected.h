// A value or one plain error string: how the module's internal steps report failure.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace wold_db {

struct Failure {
  std::string message;
};

template <class T>
class Expected {
 public:
  Expected(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Expected(Failure failure) : outcome_(std::in_place_index<1>, std::move(failure.message)) {}  // NOLINT

  bool has_value() const noexcept { return outcome_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& value() & { return std::get<0>(outcome_); }
  const T& value() const& { return std::get<0>(outcome_); }
  T&& value() && { return std::get<0>(std::move(outcome_)); }
  const std::string& error() const { return std::get<1>(outcome_); }

 private:
  std::variant<T, std::string> outcome_;
};

}  // namespace wold_db

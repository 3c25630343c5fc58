// The answer of one story-database command: a JSON value, or one plain error string.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace wold_db {

class CommandResult {
 public:
  static CommandResult ok(nlohmann::json value);
  static CommandResult error(std::string message);

  bool ok() const noexcept;
  // Precondition: ok(). Throws std::logic_error otherwise.
  const nlohmann::json& value() const;
  // Precondition: !ok(). Throws std::logic_error otherwise.
  const std::string& error() const;

 private:
  explicit CommandResult(std::variant<nlohmann::json, std::string> outcome);

  std::variant<nlohmann::json, std::string> outcome_;
};

// Runs a command body; an exception that escapes it (an internal fault) becomes an error
// result. Any lock the body held has been poisoned by then, as its guard was unwound.
template <class Body>
CommandResult guarded(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& fault) {
    try {
      return CommandResult::error(std::string("wold db internal fault: ") + fault.what());
    } catch (...) {
    }
  } catch (...) {
  }
  try {
    return CommandResult::error("wold db internal fault");
  } catch (...) {
    std::terminate();  // not even an error string can be made: nothing sound is left to do
  }
}

}  // namespace wold_db

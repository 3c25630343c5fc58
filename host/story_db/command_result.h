// The answer of one story-database command: a JSON value, or one plain error string.
#pragma once

#include <string>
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

}  // namespace wold_db

/*
 * Keeps a command's outcome in a variant whose index alone tells success (0) from error (1): the
 * factories set it, and the accessors test it before handing out a reference into the result.
 */
#include "story_db/command_result.h"

#include <stdexcept>
#include <utility>

namespace wold_db {

CommandResult::CommandResult(std::variant<nlohmann::json, std::string> outcome) : outcome_(std::move(outcome)) {}

CommandResult CommandResult::ok(nlohmann::json value) {
  // JSON values and strings convert into each other, so the alternative is chosen by index, not by
  // type.
  return CommandResult(std::variant<nlohmann::json, std::string>(std::in_place_index<0>, std::move(value)));
}

CommandResult CommandResult::error(std::string message) {
  return CommandResult(std::variant<nlohmann::json, std::string>(std::in_place_index<1>, std::move(message)));
}

bool CommandResult::ok() const noexcept { return outcome_.index() == 0; }

const nlohmann::json& CommandResult::value() const {
  if (const auto* value = std::get_if<0>(&outcome_)) return *value;
  throw std::logic_error("CommandResult::value() called on an error result");
}

const std::string& CommandResult::error() const {
  if (const auto* message = std::get_if<1>(&outcome_)) return *message;
  throw std::logic_error("CommandResult::error() called on a success result");
}

}  // namespace wold_db

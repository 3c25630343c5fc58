/*
 * Turns a named call with JSON arguments into one of the story-database commands. The name is
 * looked up first, and an unknown one ends there without a look at the arguments. For a known
 * name, the arguments are checked one after another up to the first bad one, so one error is
 * reported and no command starts on partly checked input. All of that runs inside guarded, which
 * lets the entry point be noexcept.
 */
#include "story_db/dispatch.h"

#include <array>
#include <string>

#include "story_db/commands.h"

namespace wold_db {
namespace {

enum class Command { open, close, query, execute };

std::optional<Command> command_named(std::string_view name) noexcept {
  if (name == "wold_db_open") return Command::open;
  if (name == "wold_db_close") return Command::close;
  if (name == "wold_db_query") return Command::query;
  if (name == "wold_db_execute") return Command::execute;
  return std::nullopt;
}

std::string json_type_name(const nlohmann::json& value) {
  // The library keeps three numeric kinds; 5, -5 and 5.5 are all reported as "number".
  switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return "number";
    default:
      return value.type_name();
  }
}

// A query without its SQL gives: invalid args `sql` for command `wold_db_query`: missing required
// key sql.
std::string argument_error(std::string_view command, std::string_view key, const std::string& detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + detail;
}

// The argument under `key`, which must be present and of the type `is_type` accepts.
Expected<const nlohmann::json*> read_argument(std::string_view command, const nlohmann::json& args,
                                              std::string_view key, bool (nlohmann::json::*is_type)() const noexcept,
                                              std::string_view expected) {
  const auto found = args.find(key);
  if (found == args.end()) {
    return Failure{argument_error(command, key, "missing required key " + std::string(key))};
  }
  // A null value fails both type tests in use, so it is reported as mistyped, not as missing.
  if (!((*found).*is_type)()) {
    return Failure{
        argument_error(command, key, "expected " + std::string(expected) + ", got " + json_type_name(*found))};
  }
  // The pointer leads into `args` and is good only while that object lives unchanged.
  return &*found;
}

CommandResult run(WoldDbState& state, Command command, std::string_view name, const nlohmann::json& args) {
  // Without this test, find on a non-object would return end() and the error would wrongly speak
  // of a missing key.
  if (!args.is_object()) {
    return CommandResult::error("invalid args for command `" + std::string(name) +
                                "`: expected an object of named arguments, got " + json_type_name(args));
  }
  const auto path = read_argument(name, args, "path", &nlohmann::json::is_string, "a string");
  if (!path) return CommandResult::error(path.error());
  const std::string& path_text = path.value()->get_ref<const std::string&>();
  // Open and close leave before sql and params are read, so those keys are not required of them.
  if (command == Command::open) return wold_db_open(state, path_text);
  if (command == Command::close) return wold_db_close(state, path_text);

  const auto sql = read_argument(name, args, "sql", &nlohmann::json::is_string, "a string");
  if (!sql) return CommandResult::error(sql.error());
  const auto params = read_argument(name, args, "params", &nlohmann::json::is_array, "an array");
  if (!params) return CommandResult::error(params.error());
  const std::string& sql_text = sql.value()->get_ref<const std::string&>();
  if (command == Command::query) return wold_db_query(state, path_text, sql_text, *params.value());
  return wold_db_execute(state, path_text, sql_text, *params.value());
}

}  // namespace

std::optional<CommandResult> run_story_db_command(WoldDbState& state, std::string_view name,
                                                  const nlohmann::json& args) noexcept {
  const auto command = command_named(name);
  if (!command) return std::nullopt;
  return guarded([&] { return run(state, *command, name, args); });
}

}  // namespace wold_db

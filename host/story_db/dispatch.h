// The command dispatcher's part for the four story-database commands.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "story_db/command_result.h"
#include "story_db/state.h"

namespace wold_db {

// nullopt when `name` is not exactly (byte for byte) "wold_db_open", "wold_db_close",
// "wold_db_query" or "wold_db_execute": the caller then answers that the command does not exist.
// Otherwise reads the named arguments from `args` in the order path, sql, params (strings and an
// array; no conversion, no defaults; extra keys ignored), runs the command and answers its result.
// A missing, null or mistyped argument, or `args` not being an object, is an error naming the
// command (and the key). Never throws.
std::optional<CommandResult> run_story_db_command(WoldDbState& state, std::string_view name,
                                                  const nlohmann::json& args) noexcept;

}  // namespace wold_db

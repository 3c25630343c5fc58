// The four story-database commands. None of them throws: every failure is an error result.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "story_db/command_result.h"
#include "story_db/state.h"

namespace wold_db {

inline constexpr const char* kExecuteReturnedResults = "Execute returned results - did you mean to call query?";

// Opens `path` (only <story folder>/<name>.wold) and registers it; opening a path already
// open succeeds and keeps the one connection. Result: null.
CommandResult wold_db_open(WoldDbState& state, const std::string& path);

// Removes the path's entry, which closes its connection; an unknown path is no error. Result: null.
CommandResult wold_db_close(WoldDbState& state, const std::string& path);

// Runs the first statement of `sql` and answers its rows as an array of JSON objects.
CommandResult wold_db_query(WoldDbState& state, const std::string& path, const std::string& sql,
                            const nlohmann::json& params);

// Runs the first statement of `sql` once and answers the connection's changes count.
CommandResult wold_db_execute(WoldDbState& state, const std::string& path, const std::string& sql,
                              const nlohmann::json& params);

}  // namespace wold_db

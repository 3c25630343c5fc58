// Preparing one statement and binding its parameters, with SQLite's errors rendered as text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "story_db/expected.h"
#include "story_db/sqlite_handles.h"
#include "story_db/value_conversion.h"

namespace wold_db {

// Compiles the first statement of `sql`; the text after it is ignored. A compile error reads
// "<SQLite's message> in <sql> at offset <n>"; a text with no statement (empty, blanks or
// comments only) is an error too.
Expected<StmtHandle> prepare_first_statement(sqlite3* db, const std::string& sql);

// Binds the values by position (element 1 to parameter 1, ...). The number of values must
// equal the statement's number of parameters. nullopt on success, else the error text.
std::optional<std::string> bind_values(sqlite3_stmt* stmt, const std::vector<SqlValue>& values);

// The connection's current error text (SQLite's message for the last failed call).
std::string sqlite_error_text(sqlite3* db);

}  // namespace wold_db

// JSON parameters to SQL values, and result rows to JSON objects.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "story_db/expected.h"

namespace wold_db {

// NULL, INTEGER, REAL or TEXT: the only values story files hold.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// One JSON value to one SQL value. Arrays and objects fail with
// "unsupported param type: " followed by the value as compact JSON.
Expected<SqlValue> json_to_sql(const nlohmann::json& value);

// Every element of a JSON array through json_to_sql, in order; the first failure ends it.
Expected<std::vector<SqlValue>> bind_params(const nlohmann::json& params);

// The result columns' names as SQLite reports them (the AS name where one is given).
std::vector<std::string> column_names(sqlite3_stmt* stmt);

// The statement's current row as a JSON object keyed by column name (keys sorted by their
// bytes; a later column replaces an earlier one of the same name). Cells that JSON cannot
// carry (BLOB, invalid UTF-8 text, NaN or infinite REAL) read as null.
nlohmann::json row_to_json(sqlite3_stmt* stmt, const std::vector<std::string>& names);

}  // namespace wold_db

/*
 * Compiles SQL text into an owned statement and fills its parameters by position. Failures are
 * turned into text straight away, because a later call on the same connection may replace SQLite's
 * error state.
 */
#include "story_db/statement.h"

#include <climits>
#include <type_traits>
#include <variant>

namespace wold_db {

std::string sqlite_error_text(sqlite3* db) {
  const char* message = sqlite3_errmsg(db);
  return message != nullptr ? std::string(message) : std::string("out of memory");
}

Expected<StmtHandle> prepare_first_statement(sqlite3* db, const std::string& sql) {
  // The length plus its terminating zero must fit an int, so INT_MAX bytes is already too long.
  if (sql.size() >= static_cast<std::size_t>(INT_MAX)) return Failure{"string or blob too big"};
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &raw, nullptr);
  StmtHandle stmt(raw);
  if (rc != SQLITE_OK) {
    std::string message = sqlite_error_text(db);
    const int offset = sqlite3_error_offset(db);
    // SQLite gives -1 when the error belongs to no particular place in the text; the message then
    // stands alone.
    if (offset >= 0) message += " in " + sql + " at offset " + std::to_string(offset);
    return Failure{std::move(message)};
  }
  if (!stmt) return Failure{"no SQL statement to run: the text is empty or holds only comments"};
  return stmt;
}

std::optional<std::string> bind_values(sqlite3_stmt* stmt, const std::vector<SqlValue>& values) {
  const int needed = sqlite3_bind_parameter_count(stmt);
  // SQLite reports the highest parameter number, not how many appear: a statement using only ?3
  // needs three values.
  if (values.size() != static_cast<std::size_t>(needed)) {
    return "Wrong number of parameters passed to query. Got " + std::to_string(values.size()) + ", needed " +
           std::to_string(needed);
  }
  int index = 0;
  for (const auto& value : values) {
    ++index;
    const int rc = std::visit(
        [&](const auto& v) -> int {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate>) {
            return sqlite3_bind_null(stmt, index);
          } else if constexpr (std::is_same_v<V, std::int64_t>) {
            return sqlite3_bind_int64(stmt, index, v);
          } else if constexpr (std::is_same_v<V, double>) {
            return sqlite3_bind_double(stmt, index, v);
          } else {
            // SQLITE_TRANSIENT makes SQLite copy the text, so `values` may be destroyed before the
            // statement runs.
            return sqlite3_bind_text64(stmt, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          }
        },
        value);
    if (rc != SQLITE_OK) return sqlite_error_text(sqlite3_db_handle(stmt));
  }
  return std::nullopt;
}

}  // namespace wold_db

/*
 * Opens, closes, queries and changes story files through the connection table held in the shared
 * state. Query and execute fetch the path's entry with conn_for, lock that connection, then
 * prepare, bind and step the first statement while the lock is held. Each public function runs its
 * body inside guarded, which turns an escaping exception into an error result.
 */
#include "story_db/commands.h"

#include <cstdint>
#include <utility>

#include "story_db/connection.h"
#include "story_db/path_guard.h"
#include "story_db/statement.h"
#include "story_db/value_conversion.h"

namespace wold_db {
namespace {

CommandResult open_command(WoldDbState& state, const std::string& path) {
  if (auto refusal = story_path_refusal(state.story_folder(), path)) {
    return CommandResult::error(std::move(*refusal));
  }
  // The text check above comes first, so the disk is consulted only for paths directly inside the
  // story folder.
  if (auto refusal = story_link_refusal(path)) return CommandResult::error(std::move(*refusal));
  // The table stays locked until the return, so the test for an existing entry and the later
  // insertion act as one step and a path cannot get two connections.
  auto table = state.connections().lock();
  if (!table) return CommandResult::error(kPoisonedLockError);
  if ((*table)->count(path) != 0) return CommandResult::ok(nullptr);

  auto db = open_story_connection(path);
  if (!db) return CommandResult::error(db.error());
  auto entry = std::make_shared<ConnectionEntry>(std::move(db).value());
  (*table)->emplace(path, std::move(entry));
  return CommandResult::ok(nullptr);
}

// Needs no path check: a path that is not in the table leads to no file access.
CommandResult close_command(WoldDbState& state, const std::string& path) {
  auto table = state.connections().lock();
  if (!table) return CommandResult::error(kPoisonedLockError);
  const auto found = (*table)->find(path);
  if (found != (*table)->end()) (*table)->erase(found);
  return CommandResult::ok(nullptr);
}

CommandResult query_command(WoldDbState& state, const std::string& path, const std::string& sql,
                            const nlohmann::json& params) {
  auto entry = conn_for(state, path);
  if (!entry) return CommandResult::error(entry.error());
  auto connection = entry.value()->lock();
  if (!connection) return CommandResult::error(kPoisonedLockError);
  sqlite3* db = (*connection)->get();

  // The SQL is prepared before the parameters are converted, so if both are bad the SQL error is
  // answered; execute_command does it the other way round.
  auto stmt = prepare_first_statement(db, sql);
  if (!stmt) return CommandResult::error(stmt.error());
  auto values = bind_params(params);
  if (!values) return CommandResult::error(values.error());
  const auto names = column_names(stmt.value().get());
  if (auto bind_error = bind_values(stmt.value().get(), values.value())) {
    return CommandResult::error(std::move(*bind_error));
  }

  // Starting from an array makes a query without rows answer [] and not null.
  nlohmann::json rows = nlohmann::json::array();
  while (true) {
    const int rc = sqlite3_step(stmt.value().get());
    if (rc == SQLITE_ROW) {
      rows.push_back(row_to_json(stmt.value().get(), names));
    } else if (rc == SQLITE_DONE) {
      break;
    } else {
      // An error midway drops the rows gathered so far; the answer is the full set or an error.
      return CommandResult::error(sqlite_error_text(db));
    }
  }
  return CommandResult::ok(std::move(rows));
}

CommandResult execute_command(WoldDbState& state, const std::string& path, const std::string& sql,
                              const nlohmann::json& params) {
  auto entry = conn_for(state, path);
  if (!entry) return CommandResult::error(entry.error());
  auto connection = entry.value()->lock();
  if (!connection) return CommandResult::error(kPoisonedLockError);
  sqlite3* db = (*connection)->get();

  auto values = bind_params(params);
  if (!values) return CommandResult::error(values.error());
  auto stmt = prepare_first_statement(db, sql);
  if (!stmt) return CommandResult::error(stmt.error());
  if (auto bind_error = bind_values(stmt.value().get(), values.value())) {
    return CommandResult::error(std::move(*bind_error));
  }

  const int rc = sqlite3_step(stmt.value().get());
  // The text is taken straight after the step, since later calls on the connection may replace it.
  std::string step_error = (rc == SQLITE_DONE || rc == SQLITE_ROW) ? std::string() : sqlite_error_text(db);
  sqlite3_reset(stmt.value().get());
  // SQLite leaves this count alone for statements other than INSERT, UPDATE and DELETE: after an
  // UPDATE of 3 rows, a BEGIN run here also answers 3.
  if (rc == SQLITE_DONE) return CommandResult::ok(static_cast<std::uint64_t>(sqlite3_changes64(db)));
  // Only an actual row leads here: a SELECT that finds nothing ends with SQLITE_DONE and succeeds.
  if (rc == SQLITE_ROW) return CommandResult::error(kExecuteReturnedResults);
  return CommandResult::error(std::move(step_error));
}

}  // namespace

CommandResult wold_db_open(WoldDbState& state, const std::string& path) {
  return guarded([&] { return open_command(state, path); });
}

CommandResult wold_db_close(WoldDbState& state, const std::string& path) {
  return guarded([&] { return close_command(state, path); });
}

CommandResult wold_db_query(WoldDbState& state, const std::string& path, const std::string& sql,
                            const nlohmann::json& params) {
  return guarded([&] { return query_command(state, path, sql, params); });
}

CommandResult wold_db_execute(WoldDbState& state, const std::string& path, const std::string& sql,
                              const nlohmann::json& params) {
  return guarded([&] { return execute_command(state, path, sql, params); });
}

}  // namespace wold_db

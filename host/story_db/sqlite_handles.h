// Owning handles for SQLite connections and statements.
#pragma once

#include <memory>

#include <sqlite3.h>

namespace wold_db {

struct ConnectionCloser {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};

using DbHandle = std::unique_ptr<sqlite3, ConnectionCloser>;
using StmtHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace wold_db

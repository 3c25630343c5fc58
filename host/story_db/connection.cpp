#include "story_db/connection.h"

#include "story_db/statement.h"

namespace wold_db {

int story_authorizer(void* /*context*/, int action, const char* arg1, const char* /*arg2*/,
                     const char* /*arg3*/, const char* /*arg4*/) {
  if (action == SQLITE_ATTACH) {
    // A file name that is not a literal reaches us as null: refuse it too.
    const bool temporary_database = arg1 != nullptr && arg1[0] == '\0';
    return temporary_database ? SQLITE_OK : SQLITE_DENY;
  }
  return SQLITE_OK;
}

Expected<DbHandle> open_story_connection(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, kStoryOpenFlags, nullptr);
  DbHandle db(raw);
  if (!db) return Failure{"out of memory"};
  if (rc != SQLITE_OK) return Failure{sqlite_error_text(db.get())};

  if (sqlite3_busy_timeout(db.get(), kBusyTimeoutMs) != SQLITE_OK) {
    return Failure{sqlite_error_text(db.get())};
  }

  int foreign_keys = 0;
  if (sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_FKEY, 1, &foreign_keys) != SQLITE_OK) {
    return Failure{sqlite_error_text(db.get())};
  }
  if (foreign_keys != 1) return Failure{"foreign-key enforcement could not be turned on"};

  if (sqlite3_set_authorizer(db.get(), &story_authorizer, nullptr) != SQLITE_OK) {
    return Failure{sqlite_error_text(db.get())};
  }
  return db;
}

}  // namespace wold_db

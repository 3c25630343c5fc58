#include "story_db/connection.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "story_db/statement.h"

namespace wold_db {
namespace {

std::string lower_case(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool one_of(std::string_view value, std::initializer_list<std::string_view> allowed) {
  return std::ranges::find(allowed, value) != allowed.end();
}

// Whether setting the pragma `name` to `value` is refused. Reading a pragma is always allowed. Refused: settings
// that can corrupt the file or its schema (writable_schema, schema_version, no rollback journal, checks off),
// that redirect files elsewhere (the temporary and data folders), or that reach beyond this connection (heap
// limits) or crash it on a truncated file (memory mapping).
bool pragma_refused(std::string_view name, std::string_view value) {
  constexpr std::array<std::string_view, 7> kNeverSet = {
      "writable_schema", "schema_version",  "temp_store_directory", "data_store_directory",
      "mmap_size",       "soft_heap_limit", "hard_heap_limit"};
  const std::string pragma = lower_case(name);
  const std::string setting = lower_case(value);
  if (std::ranges::find(kNeverSet, pragma) != kNeverSet.end()) return true;
  if (pragma == "journal_mode") return !one_of(setting, {"delete", "truncate", "persist"});
  if (pragma == "foreign_keys") return !one_of(setting, {"1", "on", "yes", "true"});
  if (pragma == "ignore_check_constraints") return !one_of(setting, {"0", "off", "no", "false"});
  return false;
}

// Reads the schema once with a short busy wait: fails only when another program holds the file locked.
std::optional<std::string> locked_by_another_program(sqlite3* db) {
  if (sqlite3_busy_timeout(db, kOpenBusyProbeMs) != SQLITE_OK) return sqlite_error_text(db);
  const int rc = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
  const int primary = rc & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return sqlite_error_text(db);
  return std::nullopt;
}

}  // namespace

int story_authorizer(void* /*context*/, int action, const char* arg1, const char* arg2, const char* /*arg3*/,
                     const char* /*arg4*/) {
  if (action == SQLITE_ATTACH) {
    // A file name that is not a literal reaches us as null: refuse it too.
    const bool temporary_database = arg1 != nullptr && arg1[0] == '\0';
    return temporary_database ? SQLITE_OK : SQLITE_DENY;
  }
  if (action == SQLITE_PRAGMA && arg1 != nullptr && arg2 != nullptr) {
    return pragma_refused(arg1, arg2) ? SQLITE_DENY : SQLITE_OK;
  }
  return SQLITE_OK;
}

Expected<DbHandle> open_story_connection(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, kStoryOpenFlags, nullptr);
  DbHandle db(raw);
  if (!db) return Failure{"out of memory"};
  if (rc != SQLITE_OK) return Failure{sqlite_error_text(db.get())};

  if (auto locked = locked_by_another_program(db.get())) return Failure{std::move(*locked)};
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

// Opening one story file's SQLite connection with the settings every story connection has.
#pragma once

#include <string>

#include "story_db/expected.h"
#include "story_db/sqlite_handles.h"

namespace wold_db {

// READWRITE | CREATE | URI | NOMUTEX: the connection's own lock serialises it.
inline constexpr int kStoryOpenFlags = 0x8046;
inline constexpr int kBusyTimeoutMs = 5000;

// Opens (creating if need be) the file at `path`, sets the 5-second busy timeout, turns
// foreign-key enforcement on and installs the authorizer that refuses ATTACH of a named file
// (so VACUUM INTO another file too). On any failure the connection is closed again and the
// error is SQLite's text.
Expected<DbHandle> open_story_connection(const std::string& path);

// The authorizer: denies SQLITE_ATTACH unless the file name is the empty string (the private
// temporary database that plain VACUUM attaches); allows every other action.
int story_authorizer(void* context, int action, const char* arg1, const char* arg2, const char* arg3,
                     const char* arg4);

}  // namespace wold_db

// Opening one story file's SQLite connection with the settings every story connection has.
#pragma once

#include <string>

#include "story_db/expected.h"
#include "story_db/sqlite_handles.h"

namespace wold_db {

// READWRITE | CREATE | URI | NOMUTEX: the connection's own lock serialises it.
inline constexpr int kStoryOpenFlags = 0x8046;
inline constexpr int kBusyTimeoutMs = 5000;
// How long opening waits for a file another program holds locked before it gives up. Commands run one at a
// time on the UI thread, so the full busy timeout here would freeze the window and hold up every other story.
inline constexpr int kOpenBusyProbeMs = 250;

// Opens (creating if need be) the file at `path`, sets the 5-second busy timeout, turns
// foreign-key enforcement on and installs the authorizer that refuses ATTACH of a named file
// (so VACUUM INTO another file too) and dangerous pragmas. On any failure the connection is closed again and the
// error is SQLite's text. A file that another program holds locked fails at once with SQLite's
// "database is locked" (after kOpenBusyProbeMs); any other read failure is left to the first statement.
Expected<DbHandle> open_story_connection(const std::string& path);

// The authorizer: denies SQLITE_ATTACH unless the file name is the empty string (the private
// temporary database that plain VACUUM attaches), and denies setting the pragmas that could corrupt or
// expose a story (writable_schema, journal_mode=OFF, temp_store_directory and the like); allows every
// other action.
int story_authorizer(void* context, int action, const char* arg1, const char* arg2, const char* arg3, const char* arg4);

}  // namespace wold_db

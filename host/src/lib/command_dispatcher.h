// The host's five commands: close_splashscreen, and the four story-database commands that the story_db
// library runs.
#pragma once

#include "shell/command.h"
#include "story_db/wold_db.h"

namespace inkwold {

// Answers close_splashscreen and the story-database commands (names compared exactly) and returns true;
// returns false, answering nothing, for any other name. Runs on the UI thread, to completion.
bool command_dispatcher(wold_db::WoldDbState& story_state, shell::CommandCall& call);

// Closes the splash window, then shows and focuses the main window; every failure is dropped. The caller's
// window serves only to reach the others.
void close_splashscreen(const shell::WindowRef& caller);

}  // namespace inkwold

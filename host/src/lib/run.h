// The host's entry: registers the story-database state, the command dispatcher and the set-up step, builds
// the compiled-in configuration and runs the application until its last window has closed.
#pragma once

namespace inkwold {

void run();

}  // namespace inkwold

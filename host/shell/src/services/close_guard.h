// Lets the page store its latest work before its window closes.
//
// The contract with the front end: a page may define `window.__inkwoldBeforeClose`, a function answering a
// promise that settles once everything the author typed is stored (or its save has failed). When the window is
// asked to close (the title bar's close button, the window manager, or a close request of the host), the shell
// calls it, waits for the promise to settle for at most `before_close_timeout`, and then closes the window.
// A page without the hook, a hook that throws or rejects, or one that never settles does not keep the window
// open beyond that.
#pragma once

#include <chrono>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell {

inline constexpr std::chrono::seconds before_close_timeout{5};

// UI thread only, for a window whose child is its web view. The guard lives as long as the window.
void guard_close(GtkWindow* window);

}  // namespace shell

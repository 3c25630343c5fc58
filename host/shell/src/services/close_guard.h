// Lets the page store its latest work before its window closes or the app ends.
//
// The contract with the front end: a page may define `window.__inkwoldBeforeClose`, a function answering a
// promise that settles once everything the author typed is stored, and rejects when it could not be stored.
// When the window is asked to close (the title bar's close button, the window manager, or a close request of
// the host), the shell calls it and waits for the promise for at most `before_close_timeout`:
// - settled well, no hook, a page that cannot answer, or no answer in time: the window closes;
// - rejected: the window stays open and a dialog tells the author, who may keep writing or close anyway.
#pragma once

#include <chrono>
#include <functional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell {

inline constexpr std::chrono::seconds before_close_timeout{5};

enum class BeforeClose { stored, failed, no_answer };

// UI thread only. Calls the page's hook and then `done` once, on the UI thread, with how it ended (at the
// latest after `before_close_timeout`).
void run_before_close(WebKitWebView* view, std::function<void(BeforeClose)> done);

// UI thread only, for a window whose child is its web view. The guard lives as long as the window.
void guard_close(GtkWindow* window);

}  // namespace shell

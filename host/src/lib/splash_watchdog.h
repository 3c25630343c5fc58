// The set-up step and the splash watchdog: if the front end never asks for the main window, it is shown
// after a while all the same.
#pragma once

#include <chrono>

#include "build_settings.h"
#include "shell/windows.h"

namespace inkwold {

// 20 seconds; a test build waits 8 so its tests need not.
inline constexpr std::chrono::milliseconds splash_watchdog_delay{build_settings::test_build ? 8'000 : 20'000};

// Starts splash_watchdog on a thread of its own, detached at once. Panics if the thread cannot start.
shell::Status setup_app(shell::AppHandle app);

// Sleeps, then, if "main" exists and is known to be hidden, shows it (without focus) and closes the
// splash window. One check; every failure is dropped.
void splash_watchdog(shell::AppHandle app, std::chrono::milliseconds delay);

}  // namespace inkwold

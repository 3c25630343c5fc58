/*
 * Starts a detached timer thread during set-up, which reveals the main window if it is still
 * hidden when the delay ends.
 */
#include "splash_watchdog.h"

#include <string>
#include <system_error>
#include <thread>

#include "panic.h"

namespace inkwold {

shell::Status setup_app(shell::AppHandle app) {
  try {
    // The handle moves into the thread, which goes on after this call has returned.
    std::thread(splash_watchdog, std::move(app), splash_watchdog_delay).detach();
  } catch (const std::system_error& fault) {
    panic(std::string("failed to spawn the splash watchdog thread: ") + fault.what());
  }
  return {};
}

void splash_watchdog(shell::AppHandle app, std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
  auto main = app->get_window("main");
  if (!main) return;
  const auto visible = main->is_visible();  // waits for the UI thread's answer
  // A failed query ends the check, just as an already visible window does.
  if (!visible || visible.value()) return;
  (void)main->show();
  if (auto splash = app->get_window("splashscreen")) (void)splash->close();
}

}  // namespace inkwold

/*
 * Runs the splash watchdog against fake windows and compares what it asked of them. Each behaviour
 * test builds the windows from a map of name to visibility, may name calls that are to fail, runs
 * the watchdog once with no delay, and then checks the call log and often the windows' final
 * state. The log is compared as a whole and in order, so an extra or reordered call fails the
 * test.
 */
#include "splash_watchdog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_windows.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::shared_ptr<FakeWindows> windows_with(std::map<std::string, FakeWindows::State, std::less<>> windows) {
  auto fake = std::make_shared<FakeWindows>();
  fake->windows = std::move(windows);
  return fake;
}

// Callers read the log as soon as this returns, so the watchdog has to do its work before
// returning.
void run_watchdog(const std::shared_ptr<FakeWindows>& windows) {
  inkwold::splash_watchdog(windows, std::chrono::milliseconds(0));
}

TEST(SplashWatchdog, ShowsHiddenMainWithoutFocusAndClosesTheSplash) {
  auto windows = windows_with({{"main", {false}}, {"splashscreen", {true}}});
  run_watchdog(windows);
  EXPECT_THAT(windows->log, ElementsAre("is_visible main", "show main", "close splashscreen"));
  EXPECT_TRUE(windows->windows["main"].visible);
  EXPECT_FALSE(windows->contains("splashscreen"));
}

TEST(SplashWatchdog, LeavesAVisibleMainAlone) {
  auto windows = windows_with({{"main", {true}}, {"splashscreen", {true}}});
  run_watchdog(windows);
  EXPECT_THAT(windows->log, ElementsAre("is_visible main"));
  EXPECT_TRUE(windows->contains("splashscreen"));
}

TEST(SplashWatchdog, DoesNothingWhenTheVisibilityQueryFails) {
  auto windows = windows_with({{"main", {false}}, {"splashscreen", {true}}});
  // Entries are spelled like log lines. A failing call is still logged, but the watchdog stops
  // after it because it cannot tell whether main is hidden.
  windows->failing = {"is_visible main"};
  run_watchdog(windows);
  EXPECT_THAT(windows->log, ElementsAre("is_visible main"));
  EXPECT_FALSE(windows->windows["main"].visible);
}

TEST(SplashWatchdog, DoesNothingWithoutAMainWindow) {
  auto windows = windows_with({{"splashscreen", {true}}});
  run_watchdog(windows);
  // Not even a visibility query is made, so the splash stays open.
  EXPECT_THAT(windows->log, IsEmpty());
}

TEST(SplashWatchdog, ShowsMainWhenTheSplashIsAlreadyGone) {
  auto windows = windows_with({{"main", {false}}});
  run_watchdog(windows);
  // No close is logged for a splash that does not exist.
  EXPECT_THAT(windows->log, ElementsAre("is_visible main", "show main"));
}

TEST(SplashWatchdog, ClosesTheSplashEvenWhenShowingMainFails) {
  auto windows = windows_with({{"main", {false}}, {"splashscreen", {true}}});
  windows->failing = {"show main"};
  run_watchdog(windows);
  EXPECT_THAT(windows->log, ElementsAre("is_visible main", "show main", "close splashscreen"));
}

TEST(SplashWatchdog, WaitsTwentySecondsInARelease) {
  EXPECT_EQ(inkwold::splash_watchdog_delay,
            std::chrono::milliseconds(inkwold::build_settings::test_build ? 8'000 : 20'000));
}

}  // namespace

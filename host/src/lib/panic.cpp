/*
 * Builds each report as one string, writes it to standard error and flushes it; the two fatal
 * paths then end the process on the spot.
 */
#include "panic.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <pthread.h>
#include <unistd.h>

namespace inkwold {

namespace {

std::string current_thread_name() {
  // On Linux the main thread's id equals the process id.
  if (gettid() == getpid()) return "main";
  // Linux limits a thread name to 16 bytes, the closing NUL included.
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') return "<unnamed>";
  return name;
}

// Source paths from the repository's host folder on, as the developer knows them.
std::string_view short_path(std::string_view file) {
  // The last match counts: "/x/host/y/host/src/a.cpp" becomes "host/src/a.cpp".
  const auto at = file.rfind("host/");
  return at == std::string_view::npos ? file : file.substr(at);
}

}  // namespace

void write_panic_report(std::string_view message, const std::source_location* where) {
  std::string report = "thread '" + current_thread_name() + "' panicked";
  if (where) {
    report += " at " + std::string(short_path(where->file_name())) + ":" + std::to_string(where->line()) + ":" +
              std::to_string(where->column());
  }
  report += ":\n";
  report.append(message).append("\n");
  std::fputs(report.c_str(), stderr);
  std::fflush(stderr);
}

void panic(std::string_view message, std::source_location where) {
  write_panic_report(message, &where);
  // _Exit runs no destructors or exit handlers, so other threads' objects are not torn down under
  // them.
  std::_Exit(panic_exit_status);
}

void exit_after_panic(std::string_view line) {
  std::fputs((std::string(line) + "\n").c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(panic_exit_status);
}

}  // namespace inkwold

// A window set without GTK: records every operation, and fails the ones it is told to.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/windows.h"

// Closing a window erases its entry, so contains() then answers false and later operations on that
// label fail. Asking contains() leaves no trace in the log.
class FakeWindows : public shell::WindowSet {
 public:
  struct State {
    bool visible = false;
  };

  // The transparent comparator lets a string_view be looked up without building a string.
  std::map<std::string, State, std::less<>> windows;
  std::set<std::string, std::less<>> failing;  // operations to fail, as "show main"
  std::vector<std::string> log;

  bool contains(std::string_view label) const override { return windows.find(label) != windows.end(); }

  shell::Status show(std::string_view label) override {
    if (auto failed = record("show", label)) return *failed;
    // The lookup cannot miss, because record() has already failed for a label that is not in the
    // map.
    windows.find(label)->second.visible = true;
    return {};
  }
  shell::Status close(std::string_view label) override {
    if (auto failed = record("close", label)) return *failed;
    windows.erase(windows.find(label));
    return {};
  }
  shell::Status set_focus(std::string_view label) override {
    if (auto failed = record("focus", label)) return *failed;
    return {};
  }
  shell::Result<bool> is_visible(std::string_view label) override {
    if (auto failed = record("is_visible", label)) return *failed;
    return windows.find(label)->second.visible;
  }

 private:
  // Logs before deciding, so failed attempts show up too. The entry is operation, space, label, as
  // in "show main", and failing must use the same form.
  std::optional<shell::Error> record(std::string operation, std::string_view label) {
    operation.append(" ").append(label);
    log.push_back(operation);
    if (failing.count(operation) || !contains(label)) return shell::Error{operation + " failed"};
    return std::nullopt;
  }
};

// The application's windows as the host sees them: found by label, shown, closed, focused, asked whether
// visible. Every operation may be called from any thread; the shell carries it out on the UI thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

class WindowRef;

class WindowSet {
 public:
  virtual ~WindowSet() = default;

  // A window that does not exist is a normal answer, not an error.
  std::optional<WindowRef> get_window(std::string_view label);

  virtual bool contains(std::string_view label) const = 0;
  virtual Status show(std::string_view label) = 0;
  // A request: the window closes when the event loop carries it out.
  virtual Status close(std::string_view label) = 0;
  virtual Status set_focus(std::string_view label) = 0;
  // From another thread this waits for the UI thread's answer.
  virtual Result<bool> is_visible(std::string_view label) = 0;
};

// One window of a set, by label. It stays valid after the window has gone: its operations then fail.
class WindowRef {
 public:
  WindowRef(WindowSet& windows, std::string label) : windows_(&windows), label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  WindowSet& app() const { return *windows_; }

  Status show() const { return windows_->show(label_); }
  Status close() const { return windows_->close(label_); }
  Status set_focus() const { return windows_->set_focus(label_); }
  Result<bool> is_visible() const { return windows_->is_visible(label_); }

 private:
  WindowSet* windows_;
  std::string label_;
};

inline std::optional<WindowRef> WindowSet::get_window(std::string_view label) {
  if (!contains(label)) return std::nullopt;
  return WindowRef(*this, std::string(label));
}

// The handle the set-up step receives; a thread that keeps it keeps the window set alive.
using AppHandle = std::shared_ptr<WindowSet>;

}  // namespace shell

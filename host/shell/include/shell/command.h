// A command call from a page: its name, its JSON arguments, the calling window and the one answer it gets.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/result.h"
#include "shell/windows.h"

namespace shell {

// The answer to one call: resolve with a JSON value or reject with a plain error string, once.
// A call that is dropped unanswered is rejected, so no page promise waits forever.
class Reply {
 public:
  using Sink = std::function<void(Result<nlohmann::json>)>;

  explicit Reply(Sink sink) : sink_(std::move(sink)) {}
  // A call answered later (after a native dialog, say) takes the reply along; the one left behind is spent.
  Reply(Reply&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() {
    if (sink_) sink_(Error{"the command was not answered"});
  }

  void resolve(nlohmann::json value) { answer(std::move(value)); }
  void reject(std::string error) { answer(Error{std::move(error)}); }
  bool answered() const { return !sink_; }

 private:
  void answer(Result<nlohmann::json> outcome) {
    if (!sink_) return;
    auto sink = std::move(sink_);
    sink_ = nullptr;
    sink(std::move(outcome));
  }

  Sink sink_;
};

struct CommandCall {
  std::string_view name;
  const nlohmann::json& args;
  WindowRef window;
  Reply& reply;
};

// Answers the call and returns true, or returns false for a name it does not know (the shell then rejects
// the call with its own error).
using CommandHandler = std::function<bool(CommandCall&)>;

}  // namespace shell

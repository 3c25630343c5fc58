// The running application: the windows of the compiled-in configuration, their web views, the IPC bridge,
// the embedded front end and the event loop. This and the headers beside it are all the host sees of the
// shell; GTK and WebKit stay behind it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "shell/command.h"
#include "shell/context.h"
#include "shell/result.h"
#include "shell/windows.h"

namespace shell {

// Runs once on the UI thread after the configured windows exist.
using SetupStep = std::function<Status(AppHandle)>;

struct AppOptions {
  CommandHandler on_command;
  SetupStep setup;
};

class App {
 public:
  ~App();
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;

  // Creates the configured windows in order, runs the set-up step and then the event loop until the last
  // window has closed.
  Status run();

 private:
  struct Impl;
  explicit App(std::unique_ptr<Impl> impl);
  friend Result<App> build_app(CompiledContext context, AppOptions options);
  std::unique_ptr<Impl> impl_;
};

// Initialises GTK and prepares the web context (custom scheme, website data, automation in test builds).
Result<App> build_app(CompiledContext context, AppOptions options);

// $XDG_DATA_HOME/<identifier>: story files, drafts and the web view's storage live below it.
std::filesystem::path app_data_dir(std::string_view identifier);

}  // namespace shell

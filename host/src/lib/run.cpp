#include "run.h"

#include <exception>
#include <memory>
#include <optional>

#include <pthread.h>

#include "app_context.h"
#include "command_dispatcher.h"
#include "panic.h"
#include "shell/app.h"
#include "splash_watchdog.h"
#include "story_db/wold_db.h"

namespace inkwold {

namespace {

constexpr std::size_t startup_stack_size = std::size_t{8} * 1024 * 1024;

// build_app_context runs on a thread of its own with an 8 MiB stack, and the main thread waits for it.
// A fault inside it is reported by that thread; start-up then ends with status 101.
shell::CompiledContext build_context_on_startup_thread() {
  struct Job {
    std::optional<shell::CompiledContext> context;
  } job;
  auto body = [](void* data) -> void* {
    pthread_setname_np(pthread_self(), "app-context");
    auto& job = *static_cast<Job*>(data);
    try {
      job.context = build_app_context();
    } catch (const std::exception& fault) {
      write_panic_report(fault.what(), nullptr);
    } catch (...) {
      write_panic_report("an unknown fault", nullptr);
    }
    return nullptr;
  };

  pthread_attr_t attributes;
  pthread_t thread;
  const bool created = pthread_attr_init(&attributes) == 0 &&
                       pthread_attr_setstacksize(&attributes, startup_stack_size) == 0 &&
                       pthread_create(&thread, &attributes, body, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) panic("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.context) exit_after_panic("the generated configuration context panicked during creation");
  return std::move(*job.context);
}

}  // namespace

void run() {
  // The shell's standard services (scoped file access, URL and file opener, updater, native dialogs) come with
  // the application that shell::build_app makes, configured and gated by the compiled-in context.

  // The story-database state lives as long as the command handler, which the application keeps to the end.
  auto story_state = std::make_shared<wold_db::WoldDbState>(shell::app_data_dir(app_identifier) / "wolds");
  shell::AppOptions options{
      .on_command = [story_state](shell::CommandCall& call) { return command_dispatcher(*story_state, call); },
      .setup = setup_app,
  };

  shell::CompiledContext context = build_context_on_startup_thread();
  auto app = shell::build_app(std::move(context), std::move(options));
  if (!app) panic("error while running the Inkwold application: " + app.error());
  if (auto ran = app.value().run(); !ran) panic("error while running the Inkwold application: " + ran.error());
}

}  // namespace inkwold

/*
 * Routes a front-end call: the splash command is handled here, and any other name is offered to
 * the story database, whose empty answer means that the name is unknown to it too.
 */
#include "command_dispatcher.h"

namespace inkwold {

bool command_dispatcher(wold_db::WoldDbState& story_state, shell::CommandCall& call) {
  if (call.name == "close_splashscreen") {
    close_splashscreen(call.window);
    call.reply.resolve(nullptr);
    return true;
  }
  auto result = wold_db::run_story_db_command(story_state, call.name, call.args);
  // The reply is still untouched here, so the caller can answer the unknown name itself.
  if (!result) return false;
  if (result->ok()) {
    call.reply.resolve(result->value());
  } else {
    call.reply.reject(result->error());
  }
  return true;
}

void close_splashscreen(const shell::WindowRef& caller) {
  if (auto splash = caller.app().get_window("splashscreen")) (void)splash->close();
  if (auto main = caller.app().get_window("main")) {
    (void)main->show();
    (void)main->set_focus();
  }
}

}  // namespace inkwold

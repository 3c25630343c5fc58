// Native dialogs, modal to the calling window: a message with one or two buttons, and choosers for a file to
// open or a place to save. Each call is answered when the author has chosen, on the UI thread.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/command.h"
#include "shell/result.h"

namespace shell {

// message {title, message, kind: "info" | "warning" | "error", buttons: "Ok" | "YesNo" | "OkCancel"}
//   -> true when Yes or OK was chosen.
// open {title?, directory?, multiple?, filters?: [{name, extensions}]} -> a path, a list of paths, or null.
// save {title?, defaultPath?, filters?} -> a path or null.
// Answers false without answering the reply when the operation is not one of these.
bool show_dialog(std::string_view operation, const nlohmann::json& args, std::string_view window_label, Reply& reply);

}  // namespace shell

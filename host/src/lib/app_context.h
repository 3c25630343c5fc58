// The compiled-in configuration: identity, windows, content security policy, updater, icons, the
// permissions of the shell's services and the embedded front end.
#pragma once

#include <string_view>

#include "shell/context.h"

namespace inkwold {

inline constexpr std::string_view app_identifier = "com.inkwold.desktop";

// Built from constants; it fails only on an internal fault (by throwing), which ends start-up.
shell::CompiledContext build_app_context();

}  // namespace inkwold

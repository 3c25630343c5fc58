// How start-up fails: a panic report on standard error, then exit status 101. The host keeps no other log.
#pragma once

#include <source_location>
#include <string_view>

namespace inkwold {

inline constexpr int panic_exit_status = 101;

// "thread '<name>' panicked at <file>:<line>:<column>:" and the message, on standard error.
void write_panic_report(std::string_view message, const std::source_location* where);

// Writes the report and ends the process with status 101.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// Writes one line to standard error and ends the process with status 101.
[[noreturn]] void exit_after_panic(std::string_view line);

}  // namespace inkwold

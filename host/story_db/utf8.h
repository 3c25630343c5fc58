// Strict UTF-8 validation (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
#pragma once

#include <string>
#include <string_view>

namespace wold_db {

bool is_valid_utf8(std::string_view bytes) noexcept;

// The bytes with each invalid sequence replaced by U+FFFD (for texts that must become JSON keys).
std::string to_valid_utf8(std::string_view bytes);

}  // namespace wold_db

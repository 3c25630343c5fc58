/*
 * Walks text one UTF-8 sequence at a time, with a single helper deciding what is well formed. The
 * validator stops at the first bad byte, while the repairing function substitutes and goes on, so
 * both agree on what is invalid.
 */
#include "story_db/utf8.h"

#include <cstddef>
#include <cstdint>

namespace wold_db {
namespace {

// Length of the valid UTF-8 sequence starting at bytes[i], or 0 if none starts there.
std::size_t valid_sequence_length(std::string_view bytes, std::size_t i) noexcept {
  const auto byte_at = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  const std::uint8_t lead = byte_at(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  // C0 and C1 could only start overlong forms, so they fall through to 0, as do stray continuation
  // bytes 80 to BF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; checking here keeps the reads below in
  // bounds.
  if (bytes.size() - i < length) return 0;
  const std::uint8_t second = byte_at(i + 1);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    const std::uint8_t next = byte_at(i + k);
    if (next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t length = valid_sequence_length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t length = valid_sequence_length(bytes, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Skips only one byte, so a valid character after a broken sequence survives: E2 82 41
      // becomes two U+FFFD and then "A".
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace wold_db

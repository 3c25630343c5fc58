// UTF-8 decoding and encoding. Malformed input decodes to U+FFFD, one per byte that cannot start or
// continue a well-formed sequence, so decoding never fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lexicon {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct DecodedCharacter {
  char32_t code_point;
  size_t length;  // bytes consumed
};

// Decodes the character starting at offset, which must lie inside text.
DecodedCharacter decode_utf8_at(std::string_view text, size_t offset);

std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view text);

}  // namespace lexicon

/*
 * Converts between UTF-8 bytes and code points. Decoding goes one character at a time, advancing
 * by the length each step reports; a malformed sequence reports one byte, so the loop moves on
 * whatever the input.
 */
#include "utf8.h"

namespace lexicon {

DecodedCharacter decode_utf8_at(std::string_view text, size_t offset) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};

  size_t length;
  char32_t code_point;
  char32_t minimum;
  // C0 and C1 could only begin overlong forms, and F5 upwards would exceed U+10FFFF, so they join
  // stray continuation bytes in the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07, minimum = 0x10000;
  } else {
    return {kReplacementCharacter, 1};
  }
  // Must precede the loop, which reads length - 1 further bytes.
  if (offset + length > text.size()) return {kReplacementCharacter, 1};
  for (size_t i = 1; i < length; ++i) {
    // Consuming only the lead lets the offending byte be decoded afresh: E2 41 gives U+FFFD, then
    // A.
    if ((byte(i) & 0xC0) != 0x80) return {kReplacementCharacter, 1};
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  // Rejects overlong forms, such as E0 80 80, which yields 0, below 0x800.
  if (code_point < minimum || code_point > 0x10FFFF || surrogate) return {kReplacementCharacter, 1};
  return {code_point, length};
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // Each character takes at least one byte, so this capacity suffices.
  out.reserve(text.size());
  for (size_t offset = 0; offset < text.size();) {
    const DecodedCharacter decoded = decode_utf8_at(text, offset);
    out.push_back(decoded.code_point);
    offset += decoded.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // For 0x3C2 the bytes are CF (0xC0 | 0xF) and 82 (0x80 | 0x02).
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

}  // namespace lexicon

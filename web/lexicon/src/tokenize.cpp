#include "tokenize.h"

#include "unicode.h"
#include "utf8.h"

namespace lexicon {

namespace {

bool is_letter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0x80 && unicode::is_alphabetic(c));
}

bool is_numeric(char32_t c) { return (c >= '0' && c <= '9') || (c >= 0x80 && unicode::is_numeric(c)); }

bool is_joiner(char32_t c) { return c == U'\'' || c == U'\u2019' || c == U'-'; }

uint32_t utf16_units(char32_t c) { return c > 0xFFFF ? 2 : 1; }

// Prose is mostly ASCII, which needs no decoding.
DecodedCharacter character_at(std::string_view text, size_t offset) {
  const auto byte = static_cast<unsigned char>(text[offset]);
  if (byte < 0x80) return {byte, 1};
  return decode_utf8_at(text, offset);
}

}  // namespace

// One pass over the text, decoding at most two characters ahead; nothing proportional to the text is kept
// besides the tokens.
void tokenize(std::string_view text, std::vector<Token>& tokens) {
  const auto at = [text](size_t offset) { return character_at(text, offset); };
  tokens.clear();
  size_t offset = 0;
  uint32_t utf16_offset = 0;
  bool previous_numeric = false;  // whether the character before offset is numeric
  while (offset < text.size()) {
    const DecodedCharacter first = at(offset);
    if (!is_letter(first.code_point)) {
      previous_numeric = is_numeric(first.code_point);
      offset += first.length;
      utf16_offset += utf16_units(first.code_point);
      continue;
    }
    size_t end = offset + first.length;
    uint32_t utf16_end = utf16_offset + utf16_units(first.code_point);
    while (end < text.size()) {
      const DecodedCharacter next = at(end);
      if (is_letter(next.code_point)) {
        end += next.length;
        utf16_end += utf16_units(next.code_point);
        continue;
      }
      if (!is_joiner(next.code_point) || end + next.length >= text.size()) break;
      const DecodedCharacter after = at(end + next.length);
      if (!is_letter(after.code_point)) break;
      end += next.length + after.length;
      utf16_end += utf16_units(next.code_point) + utf16_units(after.code_point);
    }
    const bool numeric_after = end < text.size() && is_numeric(at(end).code_point);
    if (!previous_numeric && !numeric_after) tokens.push_back({utf16_offset, utf16_end, offset, end});
    previous_numeric = false;  // the word ends in a letter
    offset = end;
    utf16_offset = utf16_end;
  }
}

}  // namespace lexicon

#include "tokenize.h"

#include "unicode.h"
#include "utf8.h"

namespace lexicon {

namespace {

struct Character {
  char32_t code_point;
  size_t byte_offset;
  uint32_t utf16_offset;
};

bool is_letter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0x80 && unicode::is_alphabetic(c));
}

bool is_numeric(char32_t c) { return (c >= '0' && c <= '9') || (c >= 0x80 && unicode::is_numeric(c)); }

bool is_joiner(char32_t c) { return c == U'\'' || c == U'\u2019' || c == U'-'; }

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Character> characters;
  uint32_t utf16_offset = 0;
  for (size_t offset = 0; offset < text.size();) {
    const DecodedCharacter decoded = decode_utf8_at(text, offset);
    characters.push_back({decoded.code_point, offset, utf16_offset});
    offset += decoded.length;
    utf16_offset += decoded.code_point > 0xFFFF ? 2 : 1;
  }
  const auto utf16_at = [&](size_t i) { return i < characters.size() ? characters[i].utf16_offset : utf16_offset; };
  const auto byte_at = [&](size_t i) { return i < characters.size() ? characters[i].byte_offset : text.size(); };

  std::vector<Token> tokens;
  for (size_t i = 0; i < characters.size();) {
    if (!is_letter(characters[i].code_point)) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < characters.size()) {
      if (is_letter(characters[j].code_point)) {
        ++j;
      } else if (is_joiner(characters[j].code_point) && j + 1 < characters.size() &&
                 is_letter(characters[j + 1].code_point)) {
        j += 2;
      } else {
        break;
      }
    }
    const bool digit_before = i > 0 && is_numeric(characters[i - 1].code_point);
    const bool digit_after = j < characters.size() && is_numeric(characters[j].code_point);
    if (!digit_before && !digit_after) tokens.push_back({utf16_at(i), utf16_at(j), byte_at(i), byte_at(j)});
    i = j;
  }
  return tokens;
}

}  // namespace lexicon

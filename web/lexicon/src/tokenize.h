// Splits a text into the words the spelling checker looks at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lexicon {

struct Token {
  uint32_t utf16_start;
  uint32_t utf16_end;
  size_t byte_start;
  size_t byte_end;
};

// A word is a run of letters, where an apostrophe (U+0027 or U+2019) or a hyphen directly followed by a
// letter joins it; words touching a digit on either side are left out. The tokens replace the contents of
// tokens, whose buffer a caller checking many texts reuses.
void tokenize(std::string_view text, std::vector<Token>& tokens);

}  // namespace lexicon

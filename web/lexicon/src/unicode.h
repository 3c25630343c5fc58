// Character properties and case mappings from the Unicode tables in unicode_tables.inc.
#pragma once

#include <string>
#include <string_view>

namespace lexicon::unicode {

bool is_alphabetic(char32_t c);
bool is_uppercase(char32_t c);
bool is_numeric(char32_t c);  // general category Nd, Nl or No

// Full case mappings of one character, without context rules (a capital sigma always lowers to σ).
void append_lower(std::u32string& out, char32_t c);
void append_upper(std::u32string& out, char32_t c);

// Full lowercase of a whole text: as append_lower per character, except that a capital sigma ending a word
// becomes final sigma ς.
std::u32string lower_text(std::u32string_view text);
std::u32string upper_text(std::u32string_view text);

}  // namespace lexicon::unicode

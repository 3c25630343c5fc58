/*
 * Checks the character properties and the case mappings, first one code point at a time and then
 * over whole text. A single character can map to several, so append_lower and append_upper add to
 * a string, and the helpers lower and upper start each call from an empty one. Whole text has its
 * own test because the lowercase form of sigma depends on its neighbours, which a one-character
 * mapping cannot see.
 */
#include <gtest/gtest.h>

#include "unicode.h"

namespace lexicon::unicode {
namespace {

TEST(UnicodeTables, Properties) {
  for (char32_t c : {U'a', U'Z', U'\u00e9', U'\u00aa', U'\u03a3', U'\u65e5', U'\U00010400', U'\u0e01'}) {
    EXPECT_TRUE(is_alphabetic(c)) << static_cast<uint32_t>(c);
  }
  for (char32_t c : {U'1', U' ', U'\'', U'-', U'\u2019', U'\u0663', U'\U0001F600'}) {
    EXPECT_FALSE(is_alphabetic(c)) << static_cast<uint32_t>(c);
  }
  for (char32_t c : {U'7', U'\u0663', U'\u2167' /* Ⅷ, Nl */, U'\u00bd' /* ½, No */, U'\U0001D7CE'}) {
    EXPECT_TRUE(is_numeric(c)) << static_cast<uint32_t>(c);
  }
  EXPECT_FALSE(is_numeric(U'a'));
  EXPECT_TRUE(is_uppercase(U'\u00c9'));
  EXPECT_TRUE(is_uppercase(U'\u2167')) << "Ⅷ has the Uppercase property";
  EXPECT_FALSE(is_uppercase(U'\u00aa'));
  EXPECT_FALSE(is_uppercase(U'\u00e9'));
}

std::u32string lower(char32_t c) {
  std::u32string out;
  append_lower(out, c);
  return out;
}

std::u32string upper(char32_t c) {
  std::u32string out;
  append_upper(out, c);
  return out;
}

TEST(UnicodeTables, FullCaseMappingsOfOneCharacter) {
  EXPECT_EQ(lower(U'A'), U"a");
  EXPECT_EQ(lower(U'\u0100'), U"\u0101");  // alternating pairs
  EXPECT_EQ(lower(U'\u0101'), U"\u0101");
  EXPECT_EQ(lower(U'\u0130'), U"i\u0307");
  // Taken alone, sigma maps to the ordinary small form; only lower_text can choose the final form.
  EXPECT_EQ(lower(U'\u03a3'), U"\u03c3");
  EXPECT_EQ(lower(U'\u2167'), U"\u2177");
  EXPECT_EQ(lower(U'\U00010400'), U"\U00010428");
  EXPECT_EQ(lower(U'1'), U"1");
  EXPECT_EQ(upper(U'\u00df'), U"SS");
  EXPECT_EQ(upper(U'\ufb03'), U"FFI");
  EXPECT_EQ(upper(U'\u00f1'), U"\u00d1");
  EXPECT_EQ(upper(U'\u0149'), U"\u02bcN");
  EXPECT_EQ(upper(U'\u00ff'), U"\u0178");
}

TEST(UnicodeTables, WholeTextLowercaseEndsWordsWithFinalSigma) {
  EXPECT_EQ(lower_text(U"\u039f\u0394\u039f\u03a3"), U"\u03bf\u03b4\u03bf\u03c2");
  // The space ends the first word, so its sigma becomes final, while the sigma opening the second
  // word stays ordinary.
  EXPECT_EQ(lower_text(U"\u039f\u03a3 \u03a3\u039f"), U"\u03bf\u03c2 \u03c3\u03bf");
  EXPECT_EQ(lower_text(U"\u03a3"), U"\u03c3") << "no cased letter before it";
  EXPECT_EQ(lower_text(U"A\u03a3'"), U"a\u03c2'") << "case-ignorable characters are skipped";
  EXPECT_EQ(upper_text(U"stra\u00dfe"), U"STRASSE");
}

}  // namespace
}  // namespace lexicon::unicode

// UTF-8 validation, which decides whether a TEXT cell reads as a string or as null.
#include <string>

#include <gtest/gtest.h>

#include "story_db/utf8.h"

namespace {

// Checks is_valid_utf8 with sequences at the edges of what UTF-8 allows, and to_valid_utf8 with
// text that is partly broken.
TEST(Utf8, ValidTexts) {
  for (const std::string& text :
       {std::string(), std::string("plain"), std::string("Grüße — 🖋"), std::string("\0", 1), std::string("\x7f"),
        std::string("\xc2\x80"), std::string("\xef\xbf\xbf"), std::string("\xf4\x8f\xbf\xbf"),
        std::string("\xed\x9f\xbf")}) {
    EXPECT_TRUE(wold_db::is_valid_utf8(text)) << text;
  }
}

// Covers stray continuation bytes, overlong forms (c0 af would spell "/" in two bytes), a
// surrogate (ed a0 80 is U+D800), values past U+10FFFF (f4 90 80 80 is U+110000) and sequences cut
// short.
TEST(Utf8, InvalidTexts) {
  for (const std::string& text :
       {std::string("\x80"), std::string("\xbf"), std::string("\xc0\xaf"), std::string("\xc1\xbf"),
        std::string("\xe0\x80\xaf"), std::string("\xed\xa0\x80"), std::string("\xf0\x80\x80\xaf"),
        std::string("\xf4\x90\x80\x80"), std::string("\xf5\x80\x80\x80"), std::string("\xff"), std::string("\xc3"),
        std::string("ok\xe2\x82"), std::string("\xe2\x28\xa1")}) {
    EXPECT_FALSE(wold_db::is_valid_utf8(text));
  }
}

TEST(Utf8, ReplacementKeepsValidPartsAndMarksTheRest) {
  EXPECT_EQ(wold_db::to_valid_utf8("ab"), "ab");
  // The literals are split because a hex escape takes in every hex digit that follows, and b is
  // one.
  EXPECT_EQ(wold_db::to_valid_utf8("a\xff"
                                   "b"),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(wold_db::to_valid_utf8("é\xc3"), "é\xef\xbf\xbd");
}

}  // namespace

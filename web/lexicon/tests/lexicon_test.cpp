/*
 * Exercises Lexicon over the fixture list: opening, known words, categories, custom words and the
 * ranges check_text reports. LexiconTest opens a lexicon for each test, so custom words and
 * remembered answers never leak from one test to the next. Several tests ask a question before
 * changing the custom words and again afterwards, because an answer remembered from the first time
 * must not survive the change.
 */
#include <gtest/gtest.h>

#include "fixture_lexicon.h"
#include "lexicon.h"

namespace lexicon {
namespace {

class LexiconTest : public ::testing::Test {
 protected:
  // GoogleTest constructs the fixture anew for each test, which runs this initialiser again.
  std::unique_ptr<Lexicon> lexicon = testing::fixture_lexicon();
};

TEST_F(LexiconTest, OpenRefusesBytesThatAreNotAWordList) {
  EXPECT_FALSE(Lexicon::open({}));
  // The smallest file the writer makes has 36 bytes: 16 of header, 16 for key count and root
  // address, and 4 of checksum. This is one byte short.
  EXPECT_FALSE(Lexicon::open(std::vector<uint8_t>(35, 0)));
  std::vector<uint8_t> version_four(64, 0);
  // The version is stored lowest byte first, so this sets it to 4. At 64 bytes the input is not
  // refused for its length.
  version_four[0] = 4;
  EXPECT_FALSE(Lexicon::open(version_four));
}

struct KnownCase {
  const char* word;
  bool known;
  friend void PrintTo(const KnownCase& c, std::ostream* os) { *os << c.word; }
};

// Combines the shared fixture with a parameter, so each case gets its own lexicon.
class KnownWords : public LexiconTest, public ::testing::WithParamInterface<KnownCase> {};

TEST_P(KnownWords, FollowTheKnownWordRules) { EXPECT_EQ(lexicon->is_known(GetParam().word), GetParam().known); }

// A hyphenated word is known when its parts are, so "moon-cat" passes and "moon-xyzzy" fails. An
// empty part fails too, as in "well-" and "a--b". The empty word counts as known, but "'s" with
// nothing before it does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownWords,
    ::testing::Values(KnownCase{"q", true}, KnownCase{"\xc3\x9f", true} /* ß: one character */,
                      KnownCase{"z", true} /* unlisted, but one character */, KnownCase{"Paris", true},
                      KnownCase{"PARIS", true}, KnownCase{"don\xe2\x80\x99t", true} /* don’t */,
                      KnownCase{"don\xca\xbct", true} /* modifier letter apostrophe */,
                      KnownCase{"nonadsorbent", false} /* tier 3 */, KnownCase{"ah", true} /* tier 2 */,
                      KnownCase{"Orwell's", true}, KnownCase{"'s", false}, KnownCase{"xyzzy", false},
                      KnownCase{"moon-cat", true}, KnownCase{"Moon-Cat's", true}, KnownCase{"well-", false},
                      KnownCase{"a--b", false}, KnownCase{"mother-in-law", true}, KnownCase{"moon-xyzzy", false},
                      KnownCase{"SE\xc3\x91OR", true} /* SEÑOR */, KnownCase{"", true}));

TEST_F(LexiconTest, NormalizesApostrophesThenLowersEachCharacter) {
  EXPECT_EQ(normalize_word("Don\xe2\x80\x99t"), "don't");
  EXPECT_EQ(normalize_word("DON\xef\xbc\x87T"), "don't");  // fullwidth apostrophe
  // Each character is lowered without regard to its place, so the last sigma becomes σ and not the
  // word-final ς.
  EXPECT_EQ(normalize_word("\xce\x9f\xce\x94\xce\x9f\xce\xa3"), "\xce\xbf\xce\xb4\xce\xbf\xcf\x83");  // ΟΔΟΣ -> οδοσ
  // The result can be longer than the input: two bytes become three here.
  EXPECT_EQ(normalize_word("\xc4\xb0"), "i\xcc\x87");  // İ lowers to two characters
}

TEST_F(LexiconTest, ClassifiesByCustomWordFirstThenTheList) {
  EXPECT_EQ(lexicon->classify("paris"), 16);
  // Category 0 and an unlisted word both give nullopt, so classify alone cannot tell whether a
  // word is listed.
  EXPECT_EQ(lexicon->classify("the"), std::nullopt) << "category 0";
  EXPECT_EQ(lexicon->classify("nonadsorbent"), 1) << "the tier does not matter";
  EXPECT_EQ(lexicon->classify("xyzzy"), std::nullopt);

  const std::vector<std::string> words = {"Paris"};
  const std::vector<uint8_t> zero = {0};
  lexicon->set_custom_words(words, zero);
  EXPECT_EQ(lexicon->classify("PARIS"), std::nullopt) << "the custom word's 0 wins over the list";
}

TEST_F(LexiconTest, CustomWordsAreKnownWithTheirCategories) {
  // Asking first matters: it leaves an "unknown" answer behind that set_custom_words has to
  // discard.
  EXPECT_FALSE(lexicon->is_known("zorblat")) << "remembered as unknown until the custom words change";
  const std::vector<std::string> zorblat = {"Zorblat"};
  const std::vector<uint8_t> sixteen = {16};
  lexicon->set_custom_words(zorblat, sixteen);
  EXPECT_TRUE(lexicon->is_known("zorblat"));
  EXPECT_TRUE(lexicon->is_known("ZORBLAT's"));
  EXPECT_TRUE(lexicon->is_known("zorblat-ray") == false) << "\"ray\" is not listed";
  EXPECT_TRUE(lexicon->is_known("zorblat-moon"));
  EXPECT_EQ(lexicon->classify("Zorblat"), 16);

  // Without categories the word stays known but has category 0, which classify reports as nullopt.
  lexicon->set_custom_words(zorblat, {});
  EXPECT_TRUE(lexicon->is_known("zorblat"));
  EXPECT_EQ(lexicon->classify("Zorblat"), std::nullopt);

  lexicon->set_custom_words({}, {});
  EXPECT_FALSE(lexicon->is_known("zorblat"));
  // The possessive was answered as known above, so this also checks that derived spellings are
  // forgotten.
  EXPECT_FALSE(lexicon->is_known("ZORBLAT's"));

  // The custom word itself is normalised: stored with a curly apostrophe, it matches both
  // spellings.
  const std::vector<std::string> ta_vek = {"Ta\xe2\x80\x99vek"};
  lexicon->set_custom_words(ta_vek, {});
  EXPECT_TRUE(lexicon->is_known("Ta'vek"));
  EXPECT_TRUE(lexicon->is_known("Ta\xe2\x80\x99vek"));
}

TEST_F(LexiconTest, CustomWordsReplaceTheOldSetAndMergeAlikeKeys) {
  const std::vector<std::string> kal = {"Kal", "kal"};
  const std::vector<uint8_t> categories = {5, 7};
  lexicon->set_custom_words(kal, categories);
  EXPECT_EQ(lexicon->custom_word_count(), 1u);
  // Both spellings share one key and the later entry wins, so the category is 7 and not 5.
  EXPECT_EQ(lexicon->classify("KAL"), 7);

  const std::vector<std::string> with_empty = {"", "x"};
  lexicon->set_custom_words(with_empty, {});
  // The empty word is skipped and does not count.
  EXPECT_EQ(lexicon->custom_word_count(), 1u);
  EXPECT_FALSE(lexicon->is_known("kal")) << "the old words are gone";

  const std::vector<std::string> short_categories = {"Vek", "Zun"};
  const std::vector<uint8_t> one = {9};
  lexicon->set_custom_words(short_categories, one);
  EXPECT_EQ(lexicon->classify("vek"), 9);
  EXPECT_EQ(lexicon->classify("zun"), std::nullopt) << "beyond the categories' end: category 0";
}

struct CheckCase {
  // Also used as the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  std::string text;
  std::vector<uint32_t> ranges;
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

class CheckText : public LexiconTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckText, ReportsUnknownWordsAsUtf16Ranges) {
  EXPECT_EQ(lexicon->check_text(GetParam().text), GetParam().ranges);
}

// Ranges are flat pairs of start and exclusive end: "teh teh" gives 0, 3 and 4, 7. Offsets count
// UTF-16 units, so the three-byte curly apostrophe in "don’t zorp" takes one and "zorp" starts at
// 6. A joiner belongs to a word only between letters, while one unknown part marks the whole
// compound, as in 0 to 13 for "mother-in-lax". Words containing digits are not reported at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckText,
    ::testing::Values(CheckCase{"empty", "", {}}, CheckCase{"all_known", "The cat ran, then Paris.", {}},
                      CheckCase{"one_unknown", "Teh cat", {0, 3}}, CheckCase{"repeated", "teh teh", {0, 3, 4, 7}},
                      CheckCase{"astral_first", "\xf0\x9f\x98\x80 teh", {3, 6}},  // 😀 is two UTF-16 units
                      CheckCase{"bmp_first", "\xc3\xa9 teh", {2, 5}},             // é is one
                      CheckCase{"curly_apostrophe_joins", "don\xe2\x80\x99t zorp", {6, 10}},
                      CheckCase{"fullwidth_apostrophe_splits", "dxn\xef\xbc\x87t", {0, 3}},
                      CheckCase{"hyphen_joins", "mother-in-lax", {0, 13}},
                      CheckCase{"trailing_joiners", "zorp- zorp' -zorp", {0, 4, 6, 10, 13, 17}},
                      CheckCase{
                          "digits_drop_words", "3rd A4 2nd-hand zz9 \xd9\xa3rd", {}},  // ٣ is an Arabic-Indic digit
                      CheckCase{"non_ascii_letters", "na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac", {0, 5, 6, 8}},
                      CheckCase{"replacement_character", "teh\xef\xbf\xbdteh", {0, 3, 4, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

// The known-word test remembers recent answers; they must be the word list's answers whatever evicts whom.
TEST_F(LexiconTest, RememberedAnswersStayRightForManyWordsAndLongOnes) {
  // Capitals and non-ASCII spellings too: the answers of plain and accented words share the slots.
  const std::vector<std::string> listed = {"the",         "cat",     "ran",
                                           "Paris",       "support", "mother-in-law",
                                           "orwell's",    "DON'T",   "don\xe2\x80\x99t" /* don’t */,
                                           "SE\xc3\x91OR" /* SEÑOR */};
  std::vector<std::string> words;
  // Listed and unlisted words alternate, so an even index means known in the loop below.
  for (int i = 0; i < 100'000; ++i) {
    words.push_back(listed[i % listed.size()]);
    words.push_back("zq" + std::to_string(i));  // unlisted, and many more than the remembered answers
  }
  const std::string long_listed = "mother-in-law-mother-in-law-mother-in-law";  // beyond what a slot holds
  // Begins with the entire listed word, so an answer remembered under a shortened key would come
  // out wrong for one of the two.
  const std::string long_unlisted = long_listed + "-zq";
  // The second pass asks again after the first has overwritten many remembered answers.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < words.size(); ++i) ASSERT_EQ(lexicon->is_known(words[i]), i % 2 == 0) << words[i];
    EXPECT_TRUE(lexicon->is_known(long_listed));
    EXPECT_FALSE(lexicon->is_known(long_unlisted));
  }
  // New custom words forget every remembered answer.
  lexicon->set_custom_words(std::vector<std::string>{"zq7"}, {});
  // "zq7" was answered as unknown in both passes, so a stale answer would fail here.
  EXPECT_TRUE(lexicon->is_known("zq7"));
  EXPECT_FALSE(lexicon->is_known("zq8"));
}

TEST_F(LexiconTest, ChecksManyTextsIntoOneReusedVector) {
  // Starts with leftovers to show that the call replaces the contents and does not append to them.
  std::vector<uint32_t> ranges = {99, 99};
  lexicon->check_text("teh cat zorp", ranges);
  EXPECT_EQ(ranges, (std::vector<uint32_t>{0, 3, 8, 12}));
  lexicon->check_text("the cat", ranges);
  // A text without unknown words must still clear the four numbers of the call before.
  EXPECT_EQ(ranges, std::vector<uint32_t>{});
}

}  // namespace
}  // namespace lexicon

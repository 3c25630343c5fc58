#include <gtest/gtest.h>

#include "fixture_lexicon.h"
#include "lexicon.h"

namespace lexicon {
namespace {

using Suggestions = std::vector<std::string>;

class SuggestTest : public ::testing::Test {
 protected:
  std::unique_ptr<Lexicon> lexicon = testing::fixture_lexicon();
};

struct SuggestCase {
  const char* name;
  const char* word;
  uint32_t limit;
  Suggestions expected;
  friend void PrintTo(const SuggestCase& c, std::ostream* os) { *os << c.name; }
};

class SuggestCases : public SuggestTest, public ::testing::WithParamInterface<SuggestCase> {};

TEST_P(SuggestCases, ReturnTheClosestWordsInOrder) {
  EXPECT_EQ(lexicon->suggest(GetParam().word, GetParam().limit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SuggestCases,
                         ::testing::Values(
                             // "the" is one transposition away (weighted 10) and beats every single edit (11); then
                             // ranked words by rank ("tech" 858 before "ten" 1,755), unranked ones in byte order, tier
                             // 3 last. Distance 2 ("then") is out for a 3-character word.
                             SuggestCase{"transposition_first", "teh", 10, {"the", "tech", "ten", "tew", "tey", "tez"}},
                             SuggestCase{"limit", "teh", 2, {"the", "tech"}}, SuggestCase{"zero_limit", "teh", 0, {}},
                             SuggestCase{"two_transpositions_by_rank", "wierd", 5, {"wired", "weird"}},
                             SuggestCase{"never_itself", "then", 3, {"the", "ten", "these"}},
                             SuggestCase{"capitalised", "Teh", 3, {"The", "Tech", "Ten"}},
                             SuggestCase{"all_capitals", "TEH", 3, {"THE", "TECH", "TEN"}},
                             SuggestCase{"all_capitals_ignore_non_letters", "TEH'", 1, {"THE"}},
                             SuggestCase{"lower_after_first", "tEH", 3, {"the", "tech", "ten"}},
                             SuggestCase{"one_letter_capitalised", "I", 3, {"A", "In", "X"}},
                             SuggestCase{"accented_substitution", "seeor", 5, {"se\xc3\xb1or"}},
                             SuggestCase{"accented_all_capitals", "SEEOR", 5, {"SE\xc3\x91OR"}},
                             // Nine or more characters allow distance 3, which only the shared-prefix source reaches.
                             SuggestCase{"distance_three_by_prefix", "parxgrxphx", 5, {"paragraphs"}},
                             SuggestCase{"distance_three_needs_the_prefix", "zarxgrxphx", 5, {}},
                             SuggestCase{"non_ascii_prefix_skips_the_prefix_source", "\xc3\xa9upportzz", 5, {}},
                             SuggestCase{"two_character_swap", "ni", 5, {"in", "i"}},
                             SuggestCase{"distance_three_after_a_shared_prefix", "suppxrtxx", 5, {"support"}}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string cycling_alphabet(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

std::string swap_first_two(std::string text) {
  std::swap(text[0], text[1]);
  return text;
}

TEST(Suggest, NothingWhenTheQueryNeedsMoreThanTenThousandStates) {
  // 80 characters of the alphabet need more states than the automaton may have, so the listed word one
  // transposition away is not offered.
  const std::string too_long = cycling_alphabet(80);
  auto lexicon = Lexicon::open(testing::write_word_list({{too_long, 1025}}));
  ASSERT_TRUE(lexicon);
  EXPECT_EQ(lexicon->suggest(swap_first_two(too_long), 5), Suggestions{});
}

TEST(Suggest, NothingForAQueryLongerThanTheLongestKeyPlusThreeEdits) {
  // A key holds at most 33 bytes and suggestions are at most 3 edits away, so 36 characters is the longest
  // query with a candidate.
  const std::string longest_key = cycling_alphabet(33);
  auto lexicon = Lexicon::open(testing::write_word_list({{longest_key, 1025}}));
  ASSERT_TRUE(lexicon);
  EXPECT_EQ(lexicon->suggest(swap_first_two(longest_key), 5), Suggestions{longest_key});
  EXPECT_EQ(lexicon->suggest(longest_key + "xyz", 5), Suggestions{longest_key});
  EXPECT_EQ(lexicon->suggest(longest_key + "wxyz", 5), Suggestions{});
  // A pasted run of text, ASCII or not, returns at once with nothing.
  EXPECT_EQ(lexicon->suggest(std::string(100'000, 'a'), 5), Suggestions{});
  EXPECT_EQ(lexicon->suggest(cycling_alphabet(100'000), 5), Suggestions{});
  std::string accented;
  for (int i = 0; i < 50'000; ++i) accented += "\xc3\xa9";
  EXPECT_EQ(lexicon->suggest(accented, 5), Suggestions{});
}

TEST(Suggest, DoubleTranspositionsOnlyUpToTwentyFourCharacters) {
  // Two swaps at the start: Levenshtein distance 4 (beyond the automaton) and a different 3-byte prefix, so
  // only the transposition source can find these words.
  const std::string word24 = cycling_alphabet(24);
  const std::string word25 = cycling_alphabet(25);
  const auto twice_swapped = [](std::string text) {
    std::swap(text[0], text[1]);
    std::swap(text[2], text[3]);
    return text;
  };
  auto lexicon = Lexicon::open(testing::write_word_list({{word24, 1025}, {word25, 1025}}));
  ASSERT_TRUE(lexicon);
  EXPECT_EQ(lexicon->suggest(twice_swapped(word24), 5), Suggestions{word24});
  EXPECT_EQ(lexicon->suggest(twice_swapped(word25), 5), Suggestions{});
}

}  // namespace
}  // namespace lexicon

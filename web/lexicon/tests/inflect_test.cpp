/*
 * Runs generate_forms on single words and compares the results with fixed lists. The parameterised
 * suite checks only the spellings, which texts pulls out in the order returned, and the last test
 * checks the kind attached to each form. Order and repeated kinds are therefore part of what is
 * expected.
 */
#include <gtest/gtest.h>

#include "lexicon.h"

namespace lexicon {
namespace {

struct FormsCase {
  const char* word;
  const char* part_of_speech;
  std::vector<std::string> forms;
  // GoogleTest finds this by argument-dependent lookup and prints the word instead of the raw
  // bytes of the struct.
  friend void PrintTo(const FormsCase& c, std::ostream* os) { *os << c.word; }
};

std::vector<std::string> texts(const std::vector<WordForm>& forms) {
  std::vector<std::string> out;
  for (const WordForm& form : forms) out.push_back(form.form);
  return out;
}

class Forms : public ::testing::TestWithParam<FormsCase> {};

TEST_P(Forms, FollowTheSuffixRules) {
  // The message adds the part of speech because the printed parameter is only the word, and "stop"
  // appears with several of them.
  EXPECT_EQ(texts(generate_forms(GetParam().word, GetParam().part_of_speech)), GetParam().forms)
      << GetParam().word << " as " << GetParam().part_of_speech;
}

// The forms come from spelling rules alone, so "make" gives "maked". Where doubling is uncertain
// both spellings are expected, the plain ones first: "visiting", "visited", then "visitting",
// "visitted". Capitals in the stem stay while the suffix is lower case. An empty list is expected
// for parts of speech without rules, for "Verb" because case matters, and for words that are empty
// or hold anything but ASCII letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, Forms,
    ::testing::Values(FormsCase{"stop", "verb", {"stops", "stopping", "stopped"}},
                      FormsCase{"visit", "verb", {"visits", "visiting", "visited", "visitting", "visitted"}},
                      FormsCase{"play", "verb", {"plays", "playing", "played"}},
                      FormsCase{"fix", "verb", {"fixes", "fixing", "fixed"}},
                      FormsCase{"quit", "verb", {"quits", "quitting", "quitted"}},
                      FormsCase{"try", "verb", {"tries", "trying", "tried"}},
                      FormsCase{"die", "verb", {"dies", "dying", "died"}},
                      FormsCase{"agree", "verb", {"agrees", "agreeing", "agreed"}},
                      FormsCase{"make", "verb", {"makes", "making", "maked"}},
                      FormsCase{"STOP", "verb", {"STOPs", "STOPping", "STOPped"}},
                      FormsCase{"e", "verb", {"es", "ing", "ed"}}, FormsCase{"box", "noun", {"boxes"}},
                      FormsCase{"church", "noun", {"churches"}}, FormsCase{"city", "noun", {"cities"}},
                      FormsCase{"day", "noun", {"days"}},
                      FormsCase{"happy", "adjective", {"happier", "happiest", "happily"}},
                      FormsCase{"gentle", "adjective", {"gentler", "gentlest", "gently"}},
                      FormsCase{"full", "adjective", {"fuller", "fullest", "fully"}},
                      FormsCase{"big", "adjective", {"bigger", "biggest", "bigly"}},
                      FormsCase{"basic", "adjective", {"basiccer", "basiccest", "basically"}},
                      FormsCase{"public", "adjective", {"publiccer", "publiccest", "publicly"}},
                      FormsCase{"beautiful", "adjective", {"beautifully"}},
                      FormsCase{"true", "adjective", {"truer", "truest", "truely"}},
                      FormsCase{"a", "adjective", {"aer", "aest", "aly"}}, FormsCase{"stop", "name", {}},
                      FormsCase{"stop", "adverb", {}}, FormsCase{"stop", "pronoun", {}}, FormsCase{"stop", "Verb", {}},
                      FormsCase{"caf\xc3\xa9", "noun", {}}, FormsCase{"rock-star", "noun", {}},
                      FormsCase{"O'Neil", "noun", {}}, FormsCase{"", "noun", {}}));

TEST(Forms, CarryTheirKinds) {
  const auto forms = generate_forms("visit", "verb");
  std::vector<std::string_view> kinds;
  for (const WordForm& form : forms) kinds.push_back(form_kind_name(form.kind));
  // The doubled spellings repeat the kinds of the plain ones, so five forms carry only three
  // different kinds.
  EXPECT_EQ(kinds, (std::vector<std::string_view>{"third-singular", "present-participle", "past", "present-participle",
                                                  "past"}));
  EXPECT_EQ(generate_forms("box", "noun"), (std::vector<WordForm>{{FormKind::Plural, "boxes"}}));
  const auto happy = generate_forms("happy", "adjective");
  // Stops the test here on a wrong size, because the lines below index the vector directly.
  ASSERT_EQ(happy.size(), 3u);
  EXPECT_EQ(form_kind_name(happy[0].kind), "comparative");
  EXPECT_EQ(form_kind_name(happy[1].kind), "superlative");
  EXPECT_EQ(form_kind_name(happy[2].kind), "adverb");
}

}  // namespace
}  // namespace lexicon

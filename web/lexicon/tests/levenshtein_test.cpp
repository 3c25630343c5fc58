/*
 * Checks the automaton against slower calculations made here from the definition. Acceptance is
 * compared with a plain edit-distance table over many generated texts, and the number of states
 * with a separate walk over table rows. Other tests run the automaton through a word list to check
 * which keys come out and in what order. The state counts then show where building must fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <unordered_set>

#include "levenshtein.h"
#include "utf8.h"
#include "word_list.h"
#include "word_list_fixture.h"

namespace lexicon {
namespace {

// Fills the classic table row by row, keeping two rows. It works on code points, so é against e is
// one edit, and a swap of neighbours costs two: "teh" to "the" is 2.
size_t levenshtein(std::u32string_view a, std::u32string_view b) {
  std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
    // The finished row becomes previous, which is why the result is read from there. With an empty
    // a no row runs and the answer is b.size().
    std::swap(previous, current);
  }
  return previous[b.size()];
}

bool accepts(const LevenshteinAutomaton& automaton, std::u32string_view text) {
  auto state = automaton.start();
  for (char byte : encode_utf8(text)) {
    const auto next = automaton.next(state, static_cast<uint8_t>(byte));
    // No next state means that no continuation can match. Surviving all bytes is not enough
    // either: the last state must be an accepting one.
    if (!next) return false;
    state = *next;
  }
  return automaton.accepts(state);
}

// Every text within two edits of the query over the alphabet, plus some three edits away.
std::set<std::u32string> neighbours(const std::u32string& query, const std::u32string& alphabet, int edits) {
  std::set<std::u32string> result{query};
  std::set<std::u32string> frontier{query};
  for (int round = 0; round < edits; ++round) {
    std::set<std::u32string> next;
    for (const auto& text : frontier) {
      // i runs up to text.size() so that characters are also inserted at the end; substitution and
      // deletion need a character at i.
      for (size_t i = 0; i <= text.size(); ++i) {
        for (char32_t c : alphabet) {
          next.insert(text.substr(0, i) + c + text.substr(i));
          if (i < text.size()) next.insert(text.substr(0, i) + c + text.substr(i + 1));
        }
        if (i < text.size()) next.insert(text.substr(0, i) + text.substr(i + 1));
      }
    }
    result.insert(next.begin(), next.end());
    frontier = std::move(next);
  }
  return result;
}

class LevenshteinExhaustive : public ::testing::TestWithParam<std::u32string> {};

TEST_P(LevenshteinExhaustive, AcceptsExactlyTheTextsWithinTwoEdits) {
  const std::u32string query = GetParam();
  const auto automaton = LevenshteinAutomaton::build(query, 2);
  ASSERT_TRUE(automaton);
  // Characters sharing lead bytes with the query's: é and ñ share C3, € and 日 are three bytes long.
  std::u32string alphabet = U"x\u00e9\u00f1\u20ac\u65e5\U0001F600";
  // Adds the query's own characters once each, so that edits can produce matches as well as
  // mismatches.
  for (char32_t c : query) {
    if (alphabet.find(c) == std::u32string::npos) alphabet.push_back(c);
  }
  size_t checked = 0;
  for (const auto& text : neighbours(query, alphabet, 3)) {
    // Three rounds of edits can also lead back towards the query, so the expected answer is
    // computed for each text and not taken from the round.
    ASSERT_EQ(accepts(*automaton, text), levenshtein(query, text) <= 2) << encode_utf8(text);
    ++checked;
  }
  // Guards against a loop that checks almost nothing. The empty query is the smallest case: six
  // characters give 1 + 6 + 36 + 216 = 259 texts.
  EXPECT_GT(checked, 200u);
}

INSTANTIATE_TEST_SUITE_P(Queries, LevenshteinExhaustive,
                         ::testing::Values(U"", U"a", U"teh", U"se\u00f1or", U"\u00e9t\u00e9", U"\u65e5\u672c",
                                           U"\U0001F600x"));

TEST(Levenshtein, FindsTheListWordBehindAnAccentedSubstitution) {
  const auto bytes = testing::write_word_list({{"senor", 6}, {"se\xc3\xb1or", 7}, {"tech", 1}});
  const auto list = WordList::open(bytes);
  ASSERT_TRUE(list);
  // é is C3 A9 and ñ is C3 B1, so the automaton must follow a shared lead byte and still count one
  // substitution. The first query is one edit from both words, the second is one from "señor" and
  // two from "senor", the third is two from both.
  for (const std::u32string query : {U"se\u00e9or", U"se\u00f1r", U"s\u00e9\u00e9or"}) {
    const auto automaton = LevenshteinAutomaton::build(query, 2);
    ASSERT_TRUE(automaton);
    std::vector<std::string> found;
    list->search(*automaton, [&](std::string_view key, uint64_t) {
      found.emplace_back(key);
      return true;
    });
    EXPECT_EQ(found, (std::vector<std::string>{"senor", "se\xc3\xb1or"})) << encode_utf8(query);
  }
}

TEST(Levenshtein, SearchYieldsNearWordsInByteOrder) {
  const auto bytes = testing::write_word_list(
      {{"tech", 1}, {"teh", 2}, {"ten", 3}, {"the", 4}, {"then", 5}, {"these", 6}, {"thorn", 7}});
  const auto list = WordList::open(bytes);
  const auto automaton = LevenshteinAutomaton::build(U"teh", 2);
  ASSERT_TRUE(list && automaton);
  std::vector<std::string> found;
  list->search(*automaton, [&](std::string_view key, uint64_t) {
    found.emplace_back(key);
    return true;
  });
  // "these" and "thorn" are three edits away and drop out.
  EXPECT_EQ(found, (std::vector<std::string>{"tech", "teh", "ten", "the", "then"}));
}

// Counts states from the rule, independently of the builder: every live row reachable on the query's
// characters or another one, plus 18 intermediate states for each row whose mismatch move is live.
size_t expected_state_count(const std::string& query, uint8_t distance) {
  using Row = std::vector<uint8_t>;
  // All costs above the distance are equally hopeless, so they collapse to distance + 1. Rows that
  // differ only in such costs then count as one state.
  const auto cap = [&](size_t v) { return static_cast<uint8_t>(std::min<size_t>(v, distance + 1)); };
  // Computes the next table row after reading one character. -1 equals no query character and so
  // stands for all the others.
  const auto move = [&](const Row& row, int character) {
    Row next(row.size());
    next[0] = cap(row[0] + 1);
    for (size_t i = 0; i < query.size(); ++i) {
      next[i + 1] = cap(std::min({next[i] + 1, row[i + 1] + 1, row[i] + (query[i] == character ? 0 : 1)}));
    }
    return next;
  };
  // Once every cell exceeds the distance, no later character can bring one back, so such a row is
  // not a state.
  const auto live = [&](const Row& row) { return *std::min_element(row.begin(), row.end()) <= distance; };
  std::set<int> characters(query.begin(), query.end());
  characters.insert(-1);
  Row start(query.size() + 1);
  for (size_t i = 0; i < start.size(); ++i) start[i] = cap(i);
  std::set<Row> seen{start};
  std::vector<Row> todo{start};
  size_t intermediates = 0;
  while (!todo.empty()) {
    const Row row = todo.back();
    todo.pop_back();
    if (live(move(row, -1))) intermediates += 18;
    for (int c : characters) {
      const Row next = move(row, c);
      // The set merges characters that lead to the same row, so a row is counted and expanded
      // once.
      if (live(next) && seen.insert(next).second) todo.push_back(next);
    }
  }
  return seen.size() + intermediates;
}

std::string cycling_alphabet(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

std::u32string widen(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

TEST(Levenshtein, CountsRowAndIntermediateStatesByTheRule) {
  for (const std::string query : {"", "a", "teh", "aaaa", "abcabcabc", "mississippi", "abcdefghijklmnopqrstu"}) {
    // The limit is raised far above the default so that the count itself is tested and not the
    // refusal.
    const auto automaton = LevenshteinAutomaton::build(widen(query), 2, 1'000'000);
    ASSERT_TRUE(automaton);
    EXPECT_EQ(automaton->state_count(), expected_state_count(query, 2)) << query;
  }
}

TEST(Levenshtein, FailsOnlyWhenMoreThanTheLimitOfStatesExist) {
  const auto query = widen(cycling_alphabet(30));
  const auto unlimited = LevenshteinAutomaton::build(query, 2, 1'000'000);
  ASSERT_TRUE(unlimited);
  const size_t count = unlimited->state_count();
  // The limit is inclusive: exactly count states still build, one fewer allowed does not.
  EXPECT_TRUE(LevenshteinAutomaton::build(query, 2, count));
  EXPECT_FALSE(LevenshteinAutomaton::build(query, 2, count - 1));
}

TEST(Levenshtein, TheDefaultLimitOfTenThousandStatesSeparatesTwoQueryLengths) {
  // The longest prefix of the cycling alphabet that stays within 10,000 states builds; one more character
  // does not.
  size_t length = 1;
  while (expected_state_count(cycling_alphabet(length + 1), 2) <= 10'000) ++length;
  EXPECT_GT(length, 20u);
  EXPECT_TRUE(LevenshteinAutomaton::build(widen(cycling_alphabet(length)), 2));
  EXPECT_FALSE(LevenshteinAutomaton::build(widen(cycling_alphabet(length + 1)), 2));
}

}  // namespace
}  // namespace lexicon

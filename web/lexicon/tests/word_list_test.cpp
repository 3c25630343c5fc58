/*
 * Tests the word-list format from both ends: the bytes that the writer lays down and the answers
 * that WordList gives when it reads them. Lists are built in memory by write_word_list, which
 * throws if the writer refuses an entry, so entries must already be in byte order. Some tests look
 * at fixed positions in the header, footer and root node; others go through open, get and range. A
 * last group damages the bytes at random and runs the read operations on whatever still opens.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>

#include "crc32c.h"
#include "levenshtein.h"
#include "utf8.h"
#include "word_list.h"
#include "word_list_fixture.h"

namespace lexicon {
namespace {

using testing::Entries;
using testing::write_word_list;

// Reads eight bytes as a little-endian number: i runs from 7 down to 0, so the byte at the highest
// offset ends up as the most significant.
uint64_t read_u64(const std::vector<uint8_t>& bytes, size_t offset) {
  uint64_t value = 0;
  for (size_t i = 8; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return value;
}

// The upper bound is 41 bytes of 0xFF, which sorts after every key used in these tests, so the
// exclusive end of the range drops none of them.
Entries all_entries(const WordList& list) {
  Entries out;
  list.range("", std::string(1, '\xff') + std::string(40, '\xff'), [&](std::string_view key, uint64_t value) {
    out.emplace_back(std::string(key), value);
    return true;
  });
  return out;
}

// std::string compares its characters as unsigned bytes, so keys with bytes from 0x80 up sort
// last, in the order the writer demands.
Entries sorted(Entries entries) {
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(Crc32c, MatchesTheStandardCheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(crc32c({reinterpret_cast<const uint8_t*>(text.data()), text.size()}), 0xE3069283u);
}

TEST(WordListWriter, WritesTheFirstNodesOfTheWorkedExampleByteForByte) {
  // "'hood" and "'tween" are the first keys; the writer puts the smaller value on the shared transition and
  // 48 on "h".
  const auto bytes = write_word_list({{"'hood", 1072}, {"'tween", 1024}, {"a", 1}});
  const std::vector<uint8_t> expected = {0x00, 0x10, 0x92, 0xc4, 0xc4, 0x00, 0x10, 0x8b, 0xc2, 0xc2,
                                         0xcc, 0x00, 0x30, 0x01, 0x07, 0x74, 0x68, 0x11, 0x02};
  // Must stop the test on failure, since the next line reads up to offset 35.
  ASSERT_GT(bytes.size(), 35u);
  // The nodes start at offset 16, after the two 8-byte header fields.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 35), expected);
}

TEST(WordListWriter, WritesHeaderFooterAndMaskedChecksum) {
  const auto bytes = write_word_list({{"run", 5}, {"runs", 7}});
  const size_t n = bytes.size();
  EXPECT_EQ(read_u64(bytes, 0), 3u);
  EXPECT_EQ(read_u64(bytes, 8), 0u);
  // The footer is the last 20 bytes: key count at n - 20, root address at n - 12 and checksum at n
  // - 4, which makes n - 21 the last node byte.
  EXPECT_EQ(read_u64(bytes, n - 20), 2u);
  EXPECT_EQ(read_u64(bytes, n - 12), n - 21) << "the root is the last node written";
  const uint32_t crc = crc32c({bytes.data(), n - 4});
  // Rotates the checksum right by 15 bits and adds a constant, wrapping at 32 bits. It covers
  // everything before its own four bytes.
  const uint32_t masked = ((crc >> 15) | (crc << 17)) + 0xA282EAD8u;
  // The top byte is widened to unsigned first, because shifting it by 24 as a plain int could
  // reach the sign bit.
  const uint32_t stored = bytes[n - 4] | bytes[n - 3] << 8 | bytes[n - 2] << 16 | uint32_t{bytes[n - 1]} << 24;
  EXPECT_EQ(stored, masked);
}

TEST(WordListWriter, WritesAnEmptyMapAsThirtySixBytes) {
  const auto bytes = write_word_list({});
  // 16 header bytes and 20 footer bytes, with no room taken by nodes.
  ASSERT_EQ(bytes.size(), 36u);
  const auto list = WordList::open(bytes);
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->get(""));
  EXPECT_TRUE(all_entries(*list).empty());
}

// A value returned by add is an error message. A refused key leaves the writer usable and its
// contents unchanged: "b" keeps 1 after the repeat, and "ba" is still accepted after "a" was
// refused.
TEST(WordListWriter, RefusesKeysOutOfOrderRepeatedOrEmpty) {
  WordListWriter writer;
  EXPECT_TRUE(writer.add("", 1).has_value());
  EXPECT_FALSE(writer.add("b", 1).has_value());
  EXPECT_TRUE(writer.add("b", 2).has_value());
  EXPECT_TRUE(writer.add("a", 2).has_value());
  EXPECT_FALSE(writer.add("ba", 2).has_value());
  const auto bytes = writer.finish();
  const auto list = WordList::open(bytes);
  ASSERT_TRUE(list);
  EXPECT_EQ(all_entries(*list), (Entries{{"b", 1}, {"ba", 2}}));
}

// Round trips over lists that exercise every node kind and width.
struct RoundTripCase {
  const char* name;
  Entries entries;
  // GoogleTest finds this by argument lookup and prints the case name instead of the raw contents.
  friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
};

// Every key is "k" plus one distinct byte, which gives the node after "k" exactly count
// transitions. Above 256 the bytes would repeat and the writer would refuse the key.
Entries keys_with_second_bytes(int count) {
  Entries entries;
  for (int b = 0; b < count; ++b) entries.emplace_back(std::string("k") + static_cast<char>(b), 1000 + 7 * b);
  return sorted(entries);
}

// In the wide outputs, "c" holds 2^40 but the longer "cd" holds 0, so the value of "c" cannot sit
// on the transition they share and has to be added where the key ends.
std::vector<RoundTripCase> round_trip_cases() {
  return {
      {"prefixes", {{"run", 688'285}, {"running", 688'289}, {"runs", 688'133}, {"the", 1025}}},
      {"suffix sharing", {{"baked", 9}, {"baker", 3}, {"caked", 9}, {"caker", 3}, {"faked", 9}}},
      {"uncoded inputs", {{"Q!", 1}, {"zz\x01", 4}, {"\xc3\xb1", 2}, {"\xc3\xb1o", 3}}},
      {"wide outputs", {{"a", 0}, {"b", 0xFFFFFFFFFFFFFFFFull}, {"c", 1ull << 40}, {"cd", 0}}},
      {"33 transitions", keys_with_second_bytes(33)},
      {"64 transitions", keys_with_second_bytes(64)},
      {"256 transitions", keys_with_second_bytes(256)},
  };
}

class WordListRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(WordListRoundTrip, ReadsBackEveryKeyAndNothingElse) {
  const Entries entries = GetParam().entries;
  const auto bytes = write_word_list(entries);
  const auto list = WordList::open(bytes);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->key_count(), entries.size());
  for (const auto& [key, value] : entries) {
    EXPECT_EQ(list->get(key), std::optional<uint64_t>(value)) << key;
    // No list holds a key extended by 0x7F, so this catches a lookup that stops early and accepts
    // a mere prefix.
    EXPECT_FALSE(list->get(key + "\x7f")) << key;
  }
  EXPECT_FALSE(list->get(""));
  EXPECT_EQ(all_entries(*list), entries);
}

INSTANTIATE_TEST_SUITE_P(Lists, WordListRoundTrip, ::testing::ValuesIn(round_trip_cases()), [](const auto& info) {
  std::string name = info.param.name;
  // Test names may hold only letters, digits and underscores, so "33 transitions" becomes
  // "33_transitions".
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
});

TEST(WordListWriter, SharesSuffixesAndIndexesWideNodes) {
  const auto shared = write_word_list({{"baked", 9}, {"caked", 9}, {"faked", 9}});
  const auto single = write_word_list({{"baked", 9}});
  // Header and footer take the same 36 bytes in both files, so the difference comes from nodes
  // alone.
  EXPECT_LT(shared.size(), single.size() + 10) << "the three words share the node chain of \"aked\"";

  // The root is the last node; its transition count sits in its state byte up to 63, above that in the
  // byte below, where 256 is stored as 1.
  const auto root_count_bytes = [](int count) {
    Entries entries;
    for (int b = 0; b < count; ++b) entries.emplace_back(std::string(1, static_cast<char>(b)), b);
    const auto bytes = write_word_list(entries);
    const size_t root = bytes.size() - 21;
    // The mask keeps the low six bits, whose largest value is 63.
    return std::pair<int, int>(bytes[root] & 0x3F, bytes[root - 1]);
  };
  EXPECT_EQ(root_count_bytes(33).first, 33);
  EXPECT_EQ(root_count_bytes(63).first, 63);
  EXPECT_EQ(root_count_bytes(64), (std::pair<int, int>(0, 64)));
  // 1 is free to stand for 256 because a real count of 1 fits in the state byte.
  EXPECT_EQ(root_count_bytes(256), (std::pair<int, int>(0, 1)));
}

TEST(WordList, OpenRefusesBadHeaders) {
  auto good = write_word_list({{"a", 1}});
  // Only byte 0 changes; the stored checksum stays the one computed for version 3.
  const auto with_version = [&](uint8_t version) {
    auto bytes = good;
    bytes[0] = version;
    return bytes;
  };
  auto root_zero = good;
  std::fill(root_zero.end() - 12, root_zero.end() - 4, 0);
  auto empty_map = write_word_list({});

  EXPECT_TRUE(WordList::open(good));
  EXPECT_TRUE(WordList::open(with_version(1)));
  EXPECT_TRUE(WordList::open(with_version(2)));
  EXPECT_FALSE(WordList::open(with_version(0)));
  EXPECT_FALSE(WordList::open(with_version(4)));
  // One byte less than the smallest file, the 36 bytes of an empty map.
  EXPECT_FALSE(WordList::open(std::span(good).first(35)));
  EXPECT_FALSE(WordList::open(root_zero));
  EXPECT_TRUE(WordList::open(empty_map));
}

// Runs every operation on a damaged list; the sanitizers of the test build catch any read outside it.
void exercise(const WordList& list, const LevenshteinAutomaton& automaton) {
  for (const char* key : {"", "a", "run", "runs", "running", "k", "zebra", "the"}) list.get(key);
  size_t visited = 0;
  // Damaged transitions can form far more paths than there were keys, so the walks need a cap. The
  // counter is shared: once it is used up, later walks stop at their first key.
  const auto count = [&](std::string_view, uint64_t) { return ++visited < 100'000; };
  list.range("", "\xff\xff", count);
  list.range("ru", "rv", count);
  list.search(automaton, count);
}

TEST(WordList, NeverReadsOutsideDamagedBytes) {
  // Seventy transitions exceed 63, so the damage also meets a node that keeps its count in a
  // separate byte.
  Entries entries = keys_with_second_bytes(70);
  for (const auto& e : Entries{{"ran", 3}, {"run", 688'285}, {"running", 688'289}, {"runs", 3}, {"the", 1025}}) {
    entries.push_back(e);
  }
  entries = sorted(entries);
  const auto good = write_word_list(entries);
  const auto automaton = LevenshteinAutomaton::build(U"rnu", 2);
  ASSERT_TRUE(automaton);

  // The fixed seed repeats the same damage on each run with the same standard library.
  std::mt19937 random(20251217);
  for (int round = 0; round < 3000; ++round) {
    auto bytes = good;
    const int changes = 1 + round % 4;
    for (int i = 0; i < changes; ++i) {
      // Starting at 16 spares the header, so the version check still passes and the damage reaches
      // the nodes and footer.
      const size_t at = std::uniform_int_distribution<size_t>(16, bytes.size() - 1)(random);
      bytes[at] = static_cast<uint8_t>(random());
    }
    // Cut copies into exact-size buffers so that any overrun leaves the allocation.
    const size_t length =
        round % 5 == 0 ? std::uniform_int_distribution<size_t>(36, bytes.size())(random) : bytes.size();
    std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    // Refusing the bytes is as good a result as opening them; only a list that opens is exercised.
    if (const auto list = WordList::open(damaged)) exercise(*list, *automaton);
  }
}

TEST(WordList, RangeYieldsExactlyTheKeysInBounds) {
  const Entries entries = {{"su", 1},    {"sun", 2},    {"sup", 3}, {"supe", 4},
                           {"super", 5}, {"supper", 6}, {"suq", 7}, {"sur", 8}};
  const auto bytes = write_word_list(entries);
  const auto list = WordList::open(bytes);
  ASSERT_TRUE(list);
  const auto range = [&](std::string_view lower, std::string_view upper) {
    std::vector<std::string> keys;
    list->range(lower, upper, [&](std::string_view key, uint64_t) {
      keys.emplace_back(key);
      return true;
    });
    return keys;
  };
  using Keys = std::vector<std::string>;
  EXPECT_EQ(range("sup", "suq"), (Keys{"sup", "supe", "super", "supper"}));
  // The lower bound need not be a key: "supe" and "super" sort before "supf", while "supper" sorts
  // after it.
  EXPECT_EQ(range("supf", "suq"), (Keys{"supper"}));
  EXPECT_EQ(range("s", "sup"), (Keys{"su", "sun"}));
  EXPECT_EQ(range("suq", "zzz"), (Keys{"suq", "sur"}));
  EXPECT_EQ(range("sz", "zzz"), Keys{});
}

}  // namespace
}  // namespace lexicon

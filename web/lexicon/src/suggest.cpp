// Spelling suggestions: candidates from three sources over the word list, measured with two weightings of
// the optimal-string-alignment distance and kept in a bounded heap.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include "levenshtein.h"
#include "lexicon.h"
#include "unicode.h"
#include "utf8.h"

namespace lexicon {

namespace {

constexpr uint8_t kAutomatonDistance = 2;
constexpr size_t kPrefixSourceMinBytes = 6;
constexpr size_t kPrefixBytes = 3;
constexpr size_t kTranspositionMinCharacters = 2;
constexpr size_t kTranspositionMaxCharacters = 24;

// A key holds at most 33 bytes, so at most 33 characters, and no suggestion is further than 3 edits away:
// a longer query has no candidate, and is turned away before it costs anything (a pasted run of 100,000
// characters would otherwise spend seconds in the automaton and the distance tables).
constexpr size_t kMaxKeyBytes = 33;
constexpr uint32_t kLargestDistanceBound = 3;
constexpr size_t kMaxQueryCharacters = kMaxKeyBytes + kLargestDistanceBound;

// Edit distance allowing adjacent transpositions, each edit costing edit_cost and each transposition
// transposition_cost; three rows of the table.
uint32_t osa_distance(std::u32string_view a, std::u32string_view b, uint32_t edit_cost, uint32_t transposition_cost) {
  if (a.empty()) return static_cast<uint32_t>(b.size()) * edit_cost;
  if (b.empty()) return static_cast<uint32_t>(a.size()) * edit_cost;
  std::vector<uint32_t> rows(3 * (b.size() + 1));
  uint32_t* before_previous = rows.data();
  uint32_t* previous = before_previous + b.size() + 1;
  uint32_t* current = previous + b.size() + 1;
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<uint32_t>(j) * edit_cost;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<uint32_t>(i) * edit_cost;
    for (size_t j = 1; j <= b.size(); ++j) {
      uint32_t best = std::min({previous[j] + edit_cost, current[j - 1] + edit_cost,
                                previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : edit_cost)});
      if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, before_previous[j - 2] + transposition_cost);
      }
      current[j] = best;
    }
    std::swap(before_previous, previous);
    std::swap(previous, current);
  }
  return previous[b.size()];
}

size_t character_count(std::string_view text) {
  size_t count = 0;
  for (size_t offset = 0; offset < text.size(); ++count) offset += decode_utf8_at(text, offset).length;
  return count;
}

struct SuggestionCandidate {
  std::string word;
  uint32_t rank;
  uint8_t tier;
  uint8_t category;
  uint32_t distance;
  uint32_t weighted_distance;
};

uint64_t rank_order(uint32_t rank) { return rank == 0 ? std::numeric_limits<uint64_t>::max() : rank; }

// True when a sorts before b: closer, then transposition-weighted closer, then lower tier, then more frequent
// (unranked after every rank), then byte order.
bool better(const SuggestionCandidate& a, const SuggestionCandidate& b) {
  if (a.distance != b.distance) return a.distance < b.distance;
  if (a.weighted_distance != b.weighted_distance) return a.weighted_distance < b.weighted_distance;
  if (a.tier != b.tier) return a.tier < b.tier;
  if (a.rank != b.rank) return rank_order(a.rank) < rank_order(b.rank);
  return a.word < b.word;
}

// Keeps the best `bound` distinct candidates seen, as a max-heap whose top is the worst. A candidate beyond
// the distance bound is dropped at once: it sorts after every candidate within the bound, so it could never
// be returned.
class CandidateCollector {
 public:
  CandidateCollector(std::string query, size_t bound, uint32_t max_distance)
      : query_(std::move(query)), query_characters_(decode_utf8(query_)), bound_(bound), max_distance_(max_distance) {}

  void offer(std::string_view key, uint64_t value) {
    if (key == query_ || !seen_.emplace(key).second) return;
    // The distance is at least the difference in length, which is cheap to count first.
    const size_t key_length = character_count(key);
    const size_t query_length = query_characters_.size();
    if (std::max(key_length, query_length) - std::min(key_length, query_length) > max_distance_) return;
    const std::u32string characters = decode_utf8(key);
    const uint32_t distance = osa_distance(query_characters_, characters, 1, 1);
    if (distance > max_distance_) return;
    heap_.push_back({std::string(key), static_cast<uint32_t>(std::min<uint64_t>(value_rank(value), UINT32_MAX)),
                     value_tier(value), value_category(value), distance,
                     osa_distance(query_characters_, characters, 11, 10)});
    std::push_heap(heap_.begin(), heap_.end(), better);
    if (heap_.size() > bound_) {
      std::pop_heap(heap_.begin(), heap_.end(), better);
      heap_.pop_back();
    }
  }

  std::vector<SuggestionCandidate> take_sorted() {
    std::stable_sort(heap_.begin(), heap_.end(), better);
    return std::move(heap_);
  }

 private:
  std::string query_;
  std::u32string query_characters_;
  size_t bound_;
  uint32_t max_distance_;
  std::unordered_set<std::string> seen_;
  std::vector<SuggestionCandidate> heap_;
};

bool is_letter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0x80 && unicode::is_alphabetic(c));
}

bool counts_as_uppercase(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && unicode::is_uppercase(c)); }

enum class CasePattern { Lower, Capitalised, AllCapitals };

CasePattern case_pattern(std::u32string_view word) {
  if (word.empty() || !counts_as_uppercase(word[0])) return CasePattern::Lower;
  size_t letters = is_letter(word[0]) ? 1 : 0;
  bool rest_uppercase = true;
  for (char32_t c : word.substr(1)) {
    if (!is_letter(c)) continue;
    ++letters;
    rest_uppercase = rest_uppercase && counts_as_uppercase(c);
  }
  return letters >= 2 && rest_uppercase ? CasePattern::AllCapitals : CasePattern::Capitalised;
}

std::string apply_case_pattern(const std::string& word, CasePattern pattern) {
  if (pattern == CasePattern::Lower) return word;
  const std::u32string characters = decode_utf8(word);
  if (pattern == CasePattern::AllCapitals) return encode_utf8(unicode::upper_text(characters));
  std::u32string out;
  if (!characters.empty()) unicode::append_upper(out, characters[0]);
  out.append(characters.begin() + (characters.empty() ? 0 : 1), characters.end());
  return encode_utf8(out);
}

std::string swapped(std::u32string characters, size_t i) {
  std::swap(characters[i], characters[i + 1]);
  return encode_utf8(characters);
}

}  // namespace

std::vector<std::string> Lexicon::suggest(std::string_view word, uint32_t limit) const {
  if (limit == 0 || character_count(word) > kMaxQueryCharacters) return {};
  const std::u32string typed = decode_utf8(word);
  const uint32_t max_distance = typed.size() < 4 ? 1 : typed.size() < 9 ? 2 : kLargestDistanceBound;
  const std::u32string query_characters = unicode::lower_text(typed);
  if (query_characters.size() > kMaxQueryCharacters) return {};  // lowercasing can lengthen a text
  const std::string query = encode_utf8(query_characters);

  const auto automaton = LevenshteinAutomaton::build(query_characters, kAutomatonDistance);
  if (!automaton) return {};

  // C = max(16, 4 * limit), saturating where size_t is 32 bits wide.
  const uint64_t wanted = std::max<uint64_t>(16, uint64_t{4} * limit);
  const size_t bound = static_cast<size_t>(std::min<uint64_t>(wanted, std::numeric_limits<size_t>::max()));
  CandidateCollector collector(query, bound, max_distance);
  const auto offer = [&](std::string_view key, uint64_t value) {
    collector.offer(key, value);
    return true;
  };

  list_.search(*automaton, offer);

  const std::string_view prefix = std::string_view(query).substr(0, kPrefixBytes);
  const bool ascii_prefix =
      std::all_of(prefix.begin(), prefix.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (query.size() >= kPrefixSourceMinBytes && ascii_prefix) {
    std::string upper(prefix);
    ++upper.back();
    list_.range(prefix, upper, offer);
  }

  const size_t n = query_characters.size();
  if (n >= kTranspositionMinCharacters && n <= kTranspositionMaxCharacters) {
    const auto offer_variant = [&](const std::string& variant) {
      if (const auto value = list_.get(variant)) collector.offer(variant, *value);
    };
    for (size_t i = 0; i + 1 < n; ++i) offer_variant(swapped(query_characters, i));
    for (size_t i = 0; i + 1 < n; ++i) {
      std::u32string once = query_characters;
      std::swap(once[i], once[i + 1]);
      for (size_t j = i + 2; j + 1 < n; ++j) offer_variant(swapped(once, j));
    }
  }

  const CasePattern pattern = case_pattern(typed);
  std::vector<std::string> suggestions;
  for (const SuggestionCandidate& candidate : collector.take_sorted()) {
    if (suggestions.size() == limit) break;
    suggestions.push_back(apply_case_pattern(candidate.word, pattern));
  }
  return suggestions;
}

}  // namespace lexicon

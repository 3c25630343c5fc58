#include "levenshtein.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "utf8.h"

namespace lexicon {

namespace {

// The UTF-8 byte sequences of every code point but the surrogates, as ranges per byte position.
struct Utf8Sequence {
  uint8_t length;
  uint8_t low[4];
  uint8_t high[4];
};

constexpr Utf8Sequence kAllCodePoints[] = {
    {1, {0x00}, {0x7F}},
    {2, {0xC2, 0x80}, {0xDF, 0xBF}},
    {3, {0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}},
    {3, {0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}},
    {3, {0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}},
    {3, {0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}},
    {4, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
    {4, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
    {4, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
};

// A row of the edit-distance table, every number capped at distance + 1; kept as bytes to serve as a key.
using Row = std::string;

}  // namespace

class LevenshteinAutomaton::Builder {
 public:
  Builder(std::u32string_view query, uint8_t max_distance) : query_(query), max_distance_(max_distance) {}

  std::optional<LevenshteinAutomaton> run(size_t state_limit) {
    Row start(query_.size() + 1, 0);
    for (size_t i = 0; i < start.size(); ++i) start[i] = cap(i);
    state_for(start);
    while (!pending_.empty()) {
      const State state = pending_.back();
      pending_.pop_back();
      expand(state);
      if (automaton_.states_.size() > state_limit) return std::nullopt;
    }
    return std::move(automaton_);
  }

 private:
  static constexpr char32_t kOtherCharacter = 0xFFFFFFFF;  // a character that is not in the query

  uint8_t cap(size_t value) const { return static_cast<uint8_t>(std::min<size_t>(value, max_distance_ + 1)); }

  Row move(const Row& row, char32_t character) const {
    Row next(row.size(), 0);
    next[0] = cap(size_t{uint8_t(row[0])} + 1);
    for (size_t i = 0; i < query_.size(); ++i) {
      const size_t substitution = size_t{uint8_t(row[i])} + (query_[i] == character ? 0 : 1);
      next[i + 1] = cap(std::min({size_t{uint8_t(next[i])} + 1, size_t{uint8_t(row[i + 1])} + 1, substitution}));
    }
    return next;
  }

  bool is_dead(const Row& row) const {
    return static_cast<uint8_t>(*std::min_element(row.begin(), row.end())) > max_distance_;
  }

  // The state of a live row, created (and queued for expansion) on first sight; nullopt for a dead row.
  std::optional<State> state_for(const Row& row) {
    if (is_dead(row)) return std::nullopt;
    if (auto found = row_states_.find(row); found != row_states_.end()) return found->second;
    const State state = new_state(static_cast<uint8_t>(row.back()) <= max_distance_);
    row_states_.emplace(row, state);
    rows_.resize(automaton_.states_.size());
    rows_[state] = row;
    pending_.push_back(state);
    return state;
  }

  State new_state(bool accepts) {
    automaton_.states_.push_back(Node{accepts, {}});
    return static_cast<State>(automaton_.states_.size() - 1);
  }

  void expand(State state) {
    const Row row = rows_[state];
    if (auto mismatch = state_for(move(row, kOtherCharacter))) add_all_code_points(state, *mismatch);

    // Intermediate states made while adding the query's own characters belong to this row alone and may be
    // changed in place; any other intermediate state is shared and must be copied before it changes.
    std::unordered_set<State> private_states;
    std::u32string done;
    for (size_t i = 0; i < query_.size(); ++i) {
      const char32_t character = query_[i];
      if (static_cast<uint8_t>(row[i]) > max_distance_ || done.find(character) != std::u32string::npos) continue;
      done.push_back(character);
      // A match is never worse than a mismatch, so a dead match means there is no move to replace.
      if (auto target = state_for(move(row, character))) add_character(state, character, *target, private_states);
    }
  }

  void add_all_code_points(State from, State target) {
    for (const Utf8Sequence& sequence : kAllCodePoints) {
      State current = from;
      for (uint8_t i = 0; i + 1 < sequence.length; ++i) {
        const State intermediate = new_state(false);
        set_range(current, sequence.low[i], sequence.high[i], intermediate);
        current = intermediate;
      }
      const uint8_t last = sequence.length - 1;
      set_range(current, sequence.low[last], sequence.high[last], target);
    }
  }

  // Routes one character's bytes to target while every other character keeps its path.
  void add_character(State from, char32_t character, State target, std::unordered_set<State>& private_states) {
    std::string bytes;
    append_utf8(bytes, character);
    State current = from;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
      const uint8_t byte = static_cast<uint8_t>(bytes[i]);
      const std::optional<State> existing = automaton_.next(current, byte);
      State next_state;
      if (existing && private_states.count(*existing)) {
        next_state = *existing;
      } else {
        next_state = new_state(false);
        if (existing) automaton_.states_[next_state].ranges = automaton_.states_[*existing].ranges;
        private_states.insert(next_state);
        set_range(current, byte, byte, next_state);
      }
      current = next_state;
    }
    const uint8_t last = static_cast<uint8_t>(bytes.back());
    set_range(current, last, last, target);
  }

  void set_range(State state, uint8_t low, uint8_t high, State target) {
    std::vector<ByteRange>& ranges = automaton_.states_[state].ranges;
    if (ranges.empty() || ranges.back().high < low) {  // the common case: ranges added in ascending order
      ranges.push_back({low, high, target});
      return;
    }
    std::vector<ByteRange> updated;
    updated.reserve(ranges.size() + 2);
    for (const ByteRange& range : ranges) {
      if (range.high < low || range.low > high) {
        updated.push_back(range);
        continue;
      }
      if (range.low < low) updated.push_back({range.low, static_cast<uint8_t>(low - 1), range.target});
      if (range.high > high) updated.push_back({static_cast<uint8_t>(high + 1), range.high, range.target});
    }
    updated.push_back({low, high, target});
    std::sort(updated.begin(), updated.end(), [](const ByteRange& a, const ByteRange& b) { return a.low < b.low; });
    ranges = std::move(updated);
  }

  std::u32string_view query_;
  uint8_t max_distance_;
  LevenshteinAutomaton automaton_;
  std::unordered_map<Row, State> row_states_;
  std::vector<Row> rows_;  // by state; empty for intermediate states
  std::vector<State> pending_;
};

std::optional<LevenshteinAutomaton> LevenshteinAutomaton::build(std::u32string_view query, uint8_t max_distance,
                                                                size_t state_limit) {
  return Builder(query, max_distance).run(state_limit);
}

std::optional<LevenshteinAutomaton::State> LevenshteinAutomaton::next(State state, uint8_t byte) const {
  for (const ByteRange& range : states_[state].ranges) {
    if (byte < range.low) break;
    if (byte <= range.high) return range.target;
  }
  return std::nullopt;
}

}  // namespace lexicon

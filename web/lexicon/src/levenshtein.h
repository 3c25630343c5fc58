// Deterministic automaton over UTF-8 bytes accepting exactly the texts within a Levenshtein distance
// (insertions, deletions and substitutions of characters) of a query. Each state of a text row stands for
// one row of the edit-distance table; multi-byte characters pass through intermediate states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lexicon {

class LevenshteinAutomaton {
 public:
  using State = uint32_t;
  static constexpr size_t kDefaultStateLimit = 10'000;

  // nullopt when, after some row is finished, more than state_limit states exist.
  static std::optional<LevenshteinAutomaton> build(std::u32string_view query, uint8_t max_distance,
                                                   size_t state_limit = kDefaultStateLimit);

  State start() const { return 0; }
  std::optional<State> next(State state, uint8_t byte) const;
  bool accepts(State state) const { return states_[state].accepts; }
  size_t state_count() const { return states_.size(); }

 private:
  struct ByteRange {
    uint8_t low;
    uint8_t high;
    State target;
  };
  struct Node {
    bool accepts = false;
    std::vector<ByteRange> ranges;  // sorted, disjoint
  };

  class Builder;

  std::vector<Node> states_;
};

}  // namespace lexicon

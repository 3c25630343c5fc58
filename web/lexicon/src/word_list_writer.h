// Writes the word-list file from keys given in strictly ascending byte order. Common suffixes are shared
// (a minimal automaton), each transition carries the smallest value of the keys passing through it less
// what the transitions above carry, and nodes are written children first so every target lies below its
// source.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lexicon {

class WordListWriter {
 public:
  WordListWriter();

  // An error message when the key is empty or not above the previous key; the writer is unchanged then.
  std::optional<std::string> add(std::string_view key, uint64_t value);

  // The whole file; the writer must not be used afterwards.
  std::vector<uint8_t> finish();

 private:
  struct Transition {
    uint8_t input;
    uint64_t output;
    uint64_t target;  // address, known once the target is written
  };
  struct UnfinishedNode {
    bool final = false;
    uint64_t final_output = 0;
    std::vector<Transition> transitions;
  };

  void freeze_down_to(size_t depth);
  uint64_t write_node(const UnfinishedNode& node, bool shareable);
  void write_next_node(const Transition& transition);
  void write_single(const Transition& transition);
  void write_multi(const UnfinishedNode& node);

  std::vector<uint8_t> bytes_;
  std::vector<UnfinishedNode> unfinished_;  // the path of the previous key; [0] is the root
  std::string previous_key_;
  uint64_t key_count_ = 0;
  uint64_t last_written_ = 0;                          // address of the node written last, 0 before the first
  std::unordered_map<std::string, uint64_t> written_;  // node contents -> address, for suffix sharing
};

}  // namespace lexicon

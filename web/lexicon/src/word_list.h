// Read-only reader of the word-list file: a finite-state-transducer map from lowercase UTF-8 keys to
// 64-bit values, used in place over the file's bytes. Every address and delta read from the bytes is
// checked, so a damaged file can make lookups miss but never makes the reader read outside the bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lexicon {

class LevenshteinAutomaton;

class WordList {
 public:
  // Checks the header and footer; nullopt when the bytes cannot be a word list. Keeps a view of the bytes,
  // which must outlive the reader.
  static std::optional<WordList> open(std::span<const uint8_t> bytes);

  std::optional<uint64_t> get(std::string_view key) const;

  // Receives each key with its value in ascending byte order; returning false stops the walk.
  using Visitor = std::function<bool(std::string_view key, uint64_t value)>;

  // Keys in [lower, upper).
  void range(std::string_view lower, std::string_view upper, const Visitor& visit) const;

  // Keys the automaton accepts.
  void search(const LevenshteinAutomaton& automaton, const Visitor& visit) const;

  uint64_t key_count() const { return key_count_; }

 private:
  struct Node;
  struct Transition {
    uint8_t input;
    uint64_t output;
    uint64_t target;
  };

  WordList(std::span<const uint8_t> bytes, uint64_t key_count, uint64_t root)
      : bytes_(bytes), key_count_(key_count), root_(root) {}

  std::optional<Node> read_node(uint64_t address) const;
  uint8_t input_at(const Node& node, uint32_t index) const;  // index below node.count
  std::optional<Transition> transition_at(const Node& node, uint32_t index) const;
  std::optional<Transition> follow(uint64_t address, uint8_t input) const;

  template <typename State, typename Step, typename Accepts>
  void walk(State start, Step step, Accepts accepts, const Visitor& visit) const;

  std::span<const uint8_t> bytes_;
  uint64_t key_count_;
  uint64_t root_;
};

}  // namespace lexicon

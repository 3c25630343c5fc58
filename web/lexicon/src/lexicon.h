// The spelling engine's C++ interface: the engine object over one word list, and the word-form builder.
// The WebAssembly module exports these through wasm_exports.cpp; native code (tests, benchmarks) links the
// `lexicon_core` library and uses them directly. Texts are UTF-8; malformed bytes read as U+FFFD.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tokenize.h"
#include "word_list.h"

namespace lexicon {

// The lookup form of a word: apostrophe look-alikes (U+2019, U+02BC, U+FF07) become U+0027, then every
// character is replaced by its full lowercase mapping, one character at a time.
std::string normalize_word(std::string_view word);

// The same, written into out (whose buffer is reused, so a check of many words allocates nothing).
void normalize_word_into(std::string_view word, std::string& out);

class Lexicon {
 public:
  // A word-list entry counts as known when its tier is at most this.
  static constexpr uint8_t kTierThreshold = 2;

  // Takes the word-list bytes; nullptr when they do not open as a word list.
  static std::unique_ptr<Lexicon> open(std::vector<uint8_t> bytes);

  Lexicon(const Lexicon&) = delete;
  Lexicon& operator=(const Lexicon&) = delete;

  bool is_known(std::string_view word) const;

  // The word's category (1 to 255); nullopt for category 0 or a word in neither the custom words nor the list.
  std::optional<uint8_t> classify(std::string_view word) const;

  // Offsets in UTF-16 code units, [start0, end0, start1, end1, ...], of every unknown word in text order.
  std::vector<uint32_t> check_text(std::string_view text) const;
  // The same into ranges, replacing its contents (a caller that checks many texts reuses one vector).
  void check_text(std::string_view text, std::vector<uint32_t>& ranges) const;

  // Replaces the custom words; words beyond the end of categories get category 0.
  void set_custom_words(std::span<const std::string> words, std::span<const uint8_t> categories);
  size_t custom_word_count() const { return custom_words_.size(); }

  // Up to limit replacements from the word list, best first, in the case pattern of word.
  std::vector<std::string> suggest(std::string_view word, uint32_t limit) const;

 private:
  Lexicon(std::vector<uint8_t> bytes, WordList list) : bytes_(std::move(bytes)), list_(list) {}

  bool is_known_normalized(const std::string& normalized) const;
  // The known-word test of a normalised word of at most kCachedWordBytes bytes, from the answer cache when it
  // holds the word, else worked out and kept there; hash is word_hash of the word.
  bool cached_answer(std::string_view normalized, uint32_t hash) const;
  bool is_listed_and_accepted(const std::string& normalized) const;
  bool is_known_part(const std::string& normalized) const;
  bool passes_hyphen_rule(const std::string& normalized) const;

  std::vector<uint8_t> bytes_;
  WordList list_;  // views bytes_
  std::unordered_map<std::string, uint8_t> custom_words_;

  // Recent answers of the known-word test, direct-mapped by the normalised word's hash: prose repeats its
  // words, and a hit saves the word-list walk (a miss in memory on every byte). The slots hold the words'
  // bytes inline, so neither a hit nor a miss allocates; longer words are not kept. 65,536 slots of 32 bytes
  // (2 MiB) keep a novel's vocabulary: the benchmark's 1.5 M words have some 55,000 distinct ones, and half as
  // many slots lose some 7% of the checks' speed to collisions. Emptied whenever the custom words change.
  static constexpr size_t kCachedWordBytes = 26;
  struct CachedAnswer {
    uint32_t hash = 0;
    uint8_t length = 0;  // 0: unused slot
    bool known = false;
    char bytes[kCachedWordBytes] = {};
  };
  static_assert(sizeof(CachedAnswer) == 32);
  static constexpr size_t kAnswerCacheSlots = 65536;
  mutable std::vector<CachedAnswer> answer_cache_ = std::vector<CachedAnswer>(kAnswerCacheSlots);
  mutable std::string normalized_;     // the word being checked, normalised
  mutable std::vector<Token> tokens_;  // the words of the text being checked
};

// Fields of a word-list value: rank * 1024 + category * 4 + tier.
inline uint8_t value_tier(uint64_t value) { return static_cast<uint8_t>(value & 0x3); }
inline uint8_t value_category(uint64_t value) { return static_cast<uint8_t>((value >> 2) & 0xFF); }
inline uint64_t value_rank(uint64_t value) { return value >> 10; }

enum class FormKind : uint8_t {
  Plural,
  ThirdSingular,
  PresentParticiple,
  Past,
  Comparative,
  Superlative,
  Adverb,
};

std::string_view form_kind_name(FormKind kind);

struct WordForm {
  FormKind kind;
  std::string form;
  bool operator==(const WordForm&) const = default;
};

// The regular inflections of an ASCII word for a part of speech ("noun", "verb", "adjective"; "name",
// "adverb" and anything else give none).
std::vector<WordForm> generate_forms(std::string_view word, std::string_view part_of_speech);

}  // namespace lexicon

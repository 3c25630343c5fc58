// The engine object: word list, custom words, the known-word test and classification.
#include <algorithm>
#include <cstring>

#include "lexicon.h"
#include "tokenize.h"
#include "unicode.h"
#include "utf8.h"

namespace lexicon {

namespace {

// Typographic, modifier-letter and fullwidth apostrophes become the plain one, so such spellings
// of "don't" share one key.
bool is_apostrophe_look_alike(char32_t c) { return c == 0x2019 || c == 0x02BC || c == 0xFF07; }

// FNV-1a: cheap on short words and with no library call.
constexpr uint32_t kHashStart = 2166136261u;
constexpr uint32_t kHashPrime = 16777619u;
// The cast matters where char is signed: a byte from 0x80 up would otherwise be sign-extended and
// flip the upper bits of the hash.
uint32_t hash_step(uint32_t hash, char c) { return (hash ^ static_cast<unsigned char>(c)) * kHashPrime; }

// Must give the same value as the combined loop in is_known, because both hashes select and match
// slots in the same cache.
uint32_t word_hash(std::string_view word) {
  uint32_t hash = kHashStart;
  for (char c : word) hash = hash_step(hash, c);
  return hash;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Counts characters by their lead bytes; normalised words are always well-formed UTF-8.
size_t character_count(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void normalize_word_into(std::string_view word, std::string& out) {
  // Most words are ASCII, which lowers byte by byte and has no apostrophe look-alikes.
  out.resize(word.size());
  size_t i = 0;
  for (; i < word.size() && static_cast<unsigned char>(word[i]) < 0x80; ++i) {
    out[i] = ascii_lower(word[i]);
  }
  // At the first byte outside ASCII the work so far is dropped and the whole word is decoded
  // again, as lowering and apostrophe replacement can change its length in bytes.
  if (i == word.size()) return;
  std::u32string lowered;
  for (char32_t c : decode_utf8(word)) unicode::append_lower(lowered, is_apostrophe_look_alike(c) ? U'\'' : c);
  out = encode_utf8(lowered);
}

std::string normalize_word(std::string_view word) {
  std::string normalized;
  normalize_word_into(word, normalized);
  return normalized;
}

std::unique_ptr<Lexicon> Lexicon::open(std::vector<uint8_t> bytes) {
  const auto list = WordList::open(bytes);
  if (!list) return nullptr;
  // The list views the vector's heap buffer, which stays put when the vector moves into the object.
  return std::unique_ptr<Lexicon>(new Lexicon(std::move(bytes), *list));
}

// A listed word whose tier lies above the threshold counts as unknown here, although classify
// still reports its category.
bool Lexicon::is_listed_and_accepted(const std::string& normalized) const {
  const auto value = list_.get(normalized);
  return value && value_tier(*value) <= kTierThreshold;
}

// Custom words are accepted whatever their category. The test for an empty map saves hashing the
// word when there are none.
bool Lexicon::is_known_part(const std::string& normalized) const {
  return (!custom_words_.empty() && custom_words_.count(normalized) != 0) || is_listed_and_accepted(normalized);
}

// Accepts a hyphenated word when every part is known by itself: "well-known" needs "well" and
// "known". A leading, trailing or doubled hyphen leaves an empty part and fails. Parts go through
// is_known_part only, so a single letter must be listed or custom to pass.
bool Lexicon::passes_hyphen_rule(const std::string& normalized) const {
  if (normalized.find('-') == std::string::npos) return false;
  size_t start = 0;
  while (true) {
    const size_t hyphen = normalized.find('-', start);
    const std::string part = normalized.substr(start, hyphen == std::string::npos ? std::string::npos : hyphen - start);
    if (part.empty() || !is_known_part(part)) return false;
    if (hyphen == std::string::npos) return true;
    start = hyphen + 1;
  }
}

// Though const, this writes the shared scratch string and the answer cache, so threads must not
// use one object at the same time.
bool Lexicon::is_known(std::string_view word) const {
  // Most words of prose are short and ASCII: lowered and hashed in one pass, straight into the key the cache
  // compares, without going through the general normalisation.
  if (word.size() <= kCachedWordBytes) {
    char key[kCachedWordBytes];
    uint32_t hash = kHashStart;
    size_t length = 0;
    for (; length < word.size() && static_cast<unsigned char>(word[length]) < 0x80; ++length) {
      key[length] = ascii_lower(word[length]);
      hash = hash_step(hash, key[length]);
    }
    if (length == word.size()) return cached_answer({key, length}, hash);
  }
  normalize_word_into(word, normalized_);
  // The size is tested again because normalising can shorten a word: with a curly apostrophe
  // "don't" takes 7 bytes, and 5 afterwards. Anything longer than a slot's buffer has to bypass
  // the cache.
  if (normalized_.size() > kCachedWordBytes) return is_known_normalized(normalized_);
  return cached_answer(normalized_, word_hash(normalized_));
}

// Each hash maps to exactly one slot, and a miss overwrites whatever was there. The word must fit
// into the slot's buffer, which both calls in is_known ensure.
bool Lexicon::cached_answer(std::string_view normalized, uint32_t hash) const {
  // Length 0 marks a slot as unused, so an empty word must be answered before the lookup or it
  // could match one.
  if (normalized.empty()) return true;
  CachedAnswer& slot = answer_cache_[hash % kAnswerCacheSlots];
  // Different words can share a hash, so the bytes decide.
  if (slot.hash == hash && slot.length == normalized.size() &&
      std::memcmp(slot.bytes, normalized.data(), normalized.size()) == 0) {
    return slot.known;
  }
  const bool known = is_known_normalized(std::string(normalized));
  slot.hash = hash;
  slot.length = static_cast<uint8_t>(normalized.size());
  slot.known = known;
  std::memcpy(slot.bytes, normalized.data(), normalized.size());
  return known;
}

bool Lexicon::is_known_normalized(const std::string& normalized) const {
  // Single characters are never flagged. Counting characters and not bytes lets a lone "é", two
  // bytes long, pass as well.
  if (character_count(normalized) < 2) return true;
  if (is_known_part(normalized)) return true;
  constexpr std::string_view kPossessive = "'s";
  // "dog's" is accepted through "dog", and "mother-in-law's" through the hyphen rule on its stem.
  // A bare "'s" is not stripped, as that would leave an empty stem.
  if (normalized.size() > kPossessive.size() && normalized.ends_with(kPossessive)) {
    const std::string stem = normalized.substr(0, normalized.size() - kPossessive.size());
    if (is_known_part(stem) || passes_hyphen_rule(stem)) return true;
  }
  return passes_hyphen_rule(normalized);
}

// A custom entry hides the list's category even when its own is 0, and 0 is reported as no
// category. Possessives and hyphenated words are not taken apart here.
std::optional<uint8_t> Lexicon::classify(std::string_view word) const {
  const std::string normalized = normalize_word(word);
  uint8_t category = 0;
  if (const auto custom = custom_words_.find(normalized); custom != custom_words_.end()) {
    category = custom->second;
  } else if (const auto value = list_.get(normalized)) {
    category = value_category(*value);
  }
  if (category == 0) return std::nullopt;
  return category;
}

std::vector<uint32_t> Lexicon::check_text(std::string_view text) const {
  std::vector<uint32_t> ranges;
  check_text(text, ranges);
  return ranges;
}

void Lexicon::check_text(std::string_view text, std::vector<uint32_t>& ranges) const {
  ranges.clear();
  tokenize(text, tokens_);
  for (const Token& token : tokens_) {
    // Words are cut out by byte offsets but reported in UTF-16 units: in "é teh" the last word
    // starts at byte 3 and at unit 2.
    if (!is_known(text.substr(token.byte_start, token.byte_end - token.byte_start))) {
      ranges.push_back(token.utf16_start);
      ranges.push_back(token.utf16_end);
    }
  }
}

// Replaces the whole set. When two words normalise to the same key the later one wins, and words
// beyond the end of the categories get 0.
void Lexicon::set_custom_words(std::span<const std::string> words, std::span<const uint8_t> categories) {
  std::unordered_map<std::string, uint8_t> replacement;
  replacement.reserve(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    std::string key = normalize_word(words[i]);
    if (key.empty()) continue;
    replacement.insert_or_assign(std::move(key), i < categories.size() ? categories[i] : uint8_t{0});
  }
  custom_words_ = std::move(replacement);
  // Cached answers may depend on the old custom words, so every slot is marked unused.
  for (CachedAnswer& slot : answer_cache_) slot.length = 0;
}

}  // namespace lexicon

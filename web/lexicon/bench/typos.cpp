/*
 * Draws words at random from the running text and gives each one random edit, until the requested
 * number of distinct results is reached. Both makers share the same filter on source words and the
 * same limit on draws; they differ in that make_typos also rejects results that some checker
 * knows. Since words are drawn from the text and not from a list of distinct words, frequent words
 * are drawn more often.
 */
#include "typos.h"

#include <fstream>
#include <stdexcept>
#include <unordered_set>

namespace bench {

namespace {

// Shorter words have too few neighbours for a one-edit typo to say much about suggestions.
constexpr size_t kMinWordLength = 4;
// Gives up rather than loop forever when the checkers reject nearly every draw.
constexpr size_t kDrawsPerTypo = 1000;

// SplitMix64: a small generator whose sequence is fixed by the seed on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    // The state only advances by a fixed odd step; the mixing below works on a copy and never
    // feeds back into it.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // The bound must be at least 1, as a remainder by zero is undefined.
  size_t below(size_t bound) { return static_cast<size_t>(next() % bound); }
  char letter() { return static_cast<char>('a' + below(26)); }

 private:
  uint64_t state_;
};

bool is_lowercase_word(const std::string& word) {
  for (char c : word) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

// Picks one of four edits with equal chance. The result can equal the word, for instance when two
// equal neighbours are swapped, so callers compare the two. The word needs at least two letters,
// or the swap would have no pair to choose from; kMinWordLength guarantees that.
std::string one_edit(const std::string& word, Random& random) {
  std::string typo = word;
  switch (random.below(4)) {
    case 0:
      typo.erase(random.below(word.size()), 1);
      break;
    case 1:
      // There is one more place to insert than there are letters, because a letter can also go
      // after the last one.
      typo.insert(typo.begin() + static_cast<std::ptrdiff_t>(random.below(word.size() + 1)), random.letter());
      break;
    case 2:
      typo[random.below(word.size())] = random.letter();
      break;
    default: {
      const size_t at = random.below(word.size() - 1);
      std::swap(typo[at], typo[at + 1]);
    }
  }
  return typo;
}

}  // namespace

std::vector<Typo> make_typos(const std::vector<std::string>& words, size_t count, uint64_t seed,
                             const WordTest& known_to_all, const WordTest& known_to_any) {
  Random random(seed);
  std::vector<Typo> typos;
  std::unordered_set<std::string> seen;
  for (size_t draws = 0; typos.size() < count; ++draws) {
    // Rejected draws count too: 2000 typos allow 2,000,000 draws before this gives up.
    if (draws >= count * kDrawsPerTypo) throw std::runtime_error("too few usable words for the typos");
    const std::string& word = words[random.below(words.size())];
    if (word.size() < kMinWordLength || !is_lowercase_word(word)) continue;
    std::string typo = one_edit(word, random);
    if (typo == word || seen.contains(typo)) continue;
    // The checkers are asked last, after the cheap tests have thrown out most of the draws that
    // cannot be used.
    if (!known_to_all(word) || known_to_any(typo)) continue;
    // The set takes its copy before the next line moves the string away.
    seen.insert(typo);
    typos.push_back({std::move(typo), word});
  }
  return typos;
}

std::vector<std::string> make_variants(const std::vector<std::string>& words, size_t count, uint64_t seed,
                                       const WordTest& known_to_all) {
  Random random(seed);
  std::vector<std::string> variants;
  std::unordered_set<std::string> seen;
  for (size_t draws = 0; variants.size() < count; ++draws) {
    if (draws >= count * kDrawsPerTypo) throw std::runtime_error("too few usable words for the variants");
    const std::string& word = words[random.below(words.size())];
    if (word.size() < kMinWordLength || !is_lowercase_word(word)) continue;
    std::string variant = one_edit(word, random);
    // Unlike make_typos, this does not ask whether a checker knows the result, since that is what
    // the caller goes on to count.
    if (variant == word || seen.contains(variant) || !known_to_all(word)) continue;
    seen.insert(variant);
    variants.push_back(std::move(variant));
  }
  return variants;
}

void write_typos(const std::string& path, const std::vector<Typo>& typos) {
  std::ofstream output(path);
  for (const Typo& typo : typos) output << typo.typo << '\t' << typo.intended << '\n';
  if (!output) throw std::runtime_error("cannot write " + path);
}

}  // namespace bench

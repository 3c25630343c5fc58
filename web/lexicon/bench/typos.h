// Seeded misspellings: words drawn from the running text, each given one edit (a deletion, an
// insertion, a substitution or a swap of two adjacent letters). A typo is kept only when every checker
// knows the intended word and none knows the typo, so each one is a real misspelling for all of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Typo {
  std::string typo;
  std::string intended;
};

using WordTest = std::function<bool(const std::string&)>;

std::vector<Typo> make_typos(const std::vector<std::string>& words, size_t count, uint64_t seed,
                             const WordTest& known_to_all, const WordTest& known_to_any);

// One-edit variants of words every checker knows, drawn like the typos but whatever the checkers make of
// them: how many a checker accepts tells how many slips it would let through (a few variants are real words).
std::vector<std::string> make_variants(const std::vector<std::string>& words, size_t count, uint64_t seed,
                                       const WordTest& known_to_all);

void write_typos(const std::string& path, const std::vector<Typo>& typos);

}  // namespace bench

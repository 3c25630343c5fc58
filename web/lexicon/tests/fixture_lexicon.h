// The engine over the small fixture list tests/fixture-words.tsv, whose values follow the sizes and ranks
// the engine's edge cases need ("the" 1,025, "tech" ranked before "ten", and so on).
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "lexicon.h"
#include "word_list_fixture.h"

namespace lexicon::testing {

inline Entries fixture_entries() {
  std::ifstream file(LEXICON_FIXTURE_TSV);
  if (!file) throw std::runtime_error("cannot read " LEXICON_FIXTURE_TSV);
  Entries entries;
  std::string line;
  while (std::getline(file, line)) {
    const size_t tab = line.find('\t');
    entries.emplace_back(line.substr(0, tab), std::stoull(line.substr(tab + 1)));
  }
  return entries;
}

inline std::unique_ptr<Lexicon> fixture_lexicon() {
  auto lexicon = Lexicon::open(write_word_list(fixture_entries()));
  if (!lexicon) throw std::runtime_error("fixture list does not open");
  return lexicon;
}

}  // namespace lexicon::testing

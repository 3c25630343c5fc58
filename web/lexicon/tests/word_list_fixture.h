// Builds word-list files in memory for tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "word_list_writer.h"

namespace lexicon::testing {

using Entries = std::vector<std::pair<std::string, uint64_t>>;

// Entries must be in ascending byte order.
inline std::vector<uint8_t> write_word_list(const Entries& entries) {
  WordListWriter writer;
  for (const auto& [key, value] : entries) {
    if (auto error = writer.add(key, value)) throw std::runtime_error(*error);
  }
  return writer.finish();
}

}  // namespace lexicon::testing

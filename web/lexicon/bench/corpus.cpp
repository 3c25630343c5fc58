/*
 * Reads and writes text files line by line and cuts text into the words the benchmark feeds to its
 * checkers. A path that cannot be opened for reading raises std::runtime_error with the path in
 * it, and text without ASCII letters yields no words.
 */
#include "corpus.h"

#include <fstream>
#include <stdexcept>

namespace bench {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream input(path);
  if (!input) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(input, line);) lines.push_back(std::move(line));
  return lines;
}

void write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream output(path);
  for (const std::string& line : lines) output << line << '\n';
  if (!output) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    if (!is_letter(text[i])) {
      ++i;
      continue;
    }
    // An apostrophe is taken only together with a letter right after it: "don't" stays one word,
    // while "dogs' " gives "dogs".
    size_t end = i;
    while (end < text.size()) {
      if (is_letter(text[end])) {
        ++end;
      } else if (text[end] == '\'' && end + 1 < text.size() && is_letter(text[end + 1])) {
        end += 2;
      } else {
        break;
      }
    }
    words.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

}  // namespace bench

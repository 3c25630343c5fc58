// lexicon_build <words.tsv> <out.fst>: writes the word-list file from a TSV of key<TAB>value lines, keys
// sorted by bytes and unique. Any bad line stops the tool with its line number; no output is left then.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "word_list_writer.h"

namespace {

// The error message in main spells out this number, so change both together.
constexpr size_t kMaxKeyBytes = 33;

int fail(const std::string& message) {
  std::cerr << "lexicon_build: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: lexicon_build <words.tsv> <out.fst>");
  const std::string input_path = argv[1];
  const std::string output_path = argv[2];

  // Binary mode leaves line endings alone; a carriage return before the newline therefore stays in
  // the value and fails the number check.
  std::ifstream input(input_path, std::ios::binary);
  if (!input) return fail("cannot read " + input_path);

  lexicon::WordListWriter writer;
  std::string line;
  for (size_t line_number = 1; std::getline(input, line); ++line_number) {
    const std::string where = input_path + ":" + std::to_string(line_number) + ": ";
    // Splits at the first tab, so a second one lands in the value and is refused.
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) return fail(where + "expected key<TAB>value");
    const std::string_view key(line.data(), tab);
    const std::string_view number(line.data() + tab + 1, line.size() - tab - 1);
    if (key.size() > kMaxKeyBytes) return fail(where + "key longer than 33 bytes");
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Parsing must reach the end of the field: "12x" stops at the x and fails, as does a value
    // beyond 64 bits.
    if (error != std::errc() || end != number.data() + number.size() || number.empty()) {
      return fail(where + "value is not an unsigned 64-bit number");
    }
    // The writer itself refuses empty, repeated and out-of-order keys.
    if (auto problem = writer.add(key, value)) return fail(where + *problem);
  }
  // The loop also ends on a read error, which must not pass for the end of the file.
  if (input.bad()) return fail("cannot read " + input_path);

  const std::vector<uint8_t> bytes = writer.finish();
  // Written beside the target and renamed at the end, so a failed write leaves the output path
  // untouched.
  const std::string temporary = output_path + ".tmp";
  {
    std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
    output.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out write errors, such as a full disk, before the rename.
    if (!output.flush()) {
      std::remove(temporary.c_str());
      return fail("cannot write " + temporary);
    }
  }
  if (std::rename(temporary.c_str(), output_path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return fail("cannot write " + output_path);
  }
  return 0;
}

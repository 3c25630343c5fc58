// The benchmark's text: WordNet's glosses, one a line, and the words in them. Every checker gets the
// same words; the tokenizer is deliberately simple (ASCII letters joined by inner apostrophes) and
// bench_wasm.mjs uses the same one, so native and WebAssembly runs check identical word sequences.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bench {

std::vector<std::string> read_lines(const std::string& path);
void write_lines(const std::string& path, const std::vector<std::string>& lines);

std::vector<std::string> words_of(std::string_view text);

}  // namespace bench

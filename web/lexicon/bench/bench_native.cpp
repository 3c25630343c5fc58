// lexicon_bench: the spelling engine against Hunspell and Nuspell, natively, on the same words.
//   lexicon_bench --corpus FILE --aff FILE --dic FILE --lexicon FILE --typos-out FILE [--typos N] [--seed N]
// Writes the typos it drew (for the WebAssembly run) and prints one JSON object of figures.
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "checkers.h"
#include "corpus.h"
#include "measure.h"
#include "typos.h"

namespace {

// The fastest of several passes is the one least disturbed by other work on the machine.
constexpr int kThroughputRounds = 5;

std::map<std::string, std::string> parse_options(int argc, char** argv) {
  std::map<std::string, std::string> options = {{"--typos", "2000"}, {"--seed", "20261217"}};
  for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  for (const char* required : {"--corpus", "--aff", "--dic", "--lexicon", "--typos-out"}) {
    if (!options.contains(required)) throw std::runtime_error(std::string("missing ") + required);
  }
  return options;
}

std::string json_number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

int main(int argc, char** argv) try {
  const std::map<std::string, std::string> options = parse_options(argc, argv);
  const std::vector<std::string> lines = bench::read_lines(options.at("--corpus"));
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    for (std::string& word : bench::words_of(line)) words.push_back(std::move(word));
  }

  std::vector<std::unique_ptr<bench::Checker>> checkers;
  checkers.push_back(bench::make_hunspell(options.at("--aff"), options.at("--dic")));
  checkers.push_back(bench::make_nuspell(options.at("--aff")));
  std::unique_ptr<bench::TextChecker> engine = bench::make_lexicon(options.at("--lexicon"));
  const bench::TextChecker* lexicon = engine.get();
  checkers.push_back(std::move(engine));

  const auto known_to_all = [&](const std::string& word) {
    for (const auto& checker : checkers) {
      if (!checker->is_known(word)) return false;
    }
    return true;
  };
  const auto known_to_any = [&](const std::string& word) {
    for (const auto& checker : checkers) {
      if (checker->is_known(word)) return true;
    }
    return false;
  };
  const std::vector<bench::Typo> typos = bench::make_typos(
      words, std::stoul(options.at("--typos")), std::stoull(options.at("--seed")), known_to_all, known_to_any);
  bench::write_typos(options.at("--typos-out"), typos);

  std::cout << "{\"words\": " << words.size() << ", \"typos\": " << typos.size() << ", \"checkers\": {";
  const char* separator = "";
  for (const auto& checker : checkers) {
    std::cerr << "measuring " << checker->name() << "...\n";
    const bench::Throughput check = bench::measure_throughput(words.size(), kThroughputRounds, [&] {
      size_t known = 0;
      for (const std::string& word : words) known += checker->is_known(word) ? 1 : 0;
      return known;
    });
    const bench::SuggestStats suggest = bench::measure_suggestions(*checker, typos);
    std::cout << separator << "\n  \"" << checker->name() << "\": {\"check_words_per_second\": "
              << json_number(check.words_per_second) << ", \"known_words\": " << check.known
              << ", \"suggest_mean_ms\": " << json_number(suggest.mean_ms)
              << ", \"suggest_p95_ms\": " << json_number(suggest.p95_ms)
              << ", \"suggest_max_ms\": " << json_number(suggest.max_ms)
              << ", \"top5_share\": " << json_number(suggest.top5_share);
    if (checker.get() == lexicon) {
      const bench::Throughput text_check = bench::measure_throughput(words.size(), kThroughputRounds, [&] {
        size_t unknown = 0;
        for (const std::string& line : lines) unknown += lexicon->check_text(line);
        return words.size() - unknown;
      });
      std::cout << ", \"check_text_words_per_second\": " << json_number(text_check.words_per_second);
    }
    std::cout << "}";
    separator = ",";
  }
  std::cout << "\n}}\n";
  return 0;
} catch (const std::exception& error) {
  std::cerr << "lexicon_bench: " << error.what() << "\n";
  return 1;
}

// lexicon_bench: the spelling engine against Hunspell and Nuspell, natively, on the same words.
//   lexicon_bench --corpus FILE --sentences FILE --aff FILE --dic FILE --lexicon FILE --typos-out FILE
//                 --variants-out FILE [--typos N] [--seed N]
//   lexicon_bench --checks-only yes --corpus FILE --aff FILE --dic FILE --lexicon FILE
// Writes the typos and one-edit variants it drew (for the WebAssembly run) and prints one JSON object of
// figures, with the words each checker flags in each sentence of the sentences file; with --checks-only,
// only the check throughputs (run.sh alternates such runs with the WebAssembly ones).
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

// Passes over the text per checker; the fastest counts.
constexpr int kThroughputRounds = 5;

std::map<std::string, std::string> parse_options(int argc, char** argv) {
  std::map<std::string, std::string> options = {{"--typos", "2000"}, {"--seed", "20261217"}};
  for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  std::vector<const char*> required = {"--corpus", "--aff", "--dic", "--lexicon"};
  if (!options.contains("--checks-only"))
    required.insert(required.end(), {"--sentences", "--typos-out", "--variants-out"});
  for (const char* option : required) {
    if (!options.contains(option)) throw std::runtime_error(std::string("missing ") + option);
  }
  return options;
}

std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string json_texts(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i == 0 ? "" : ", ") + json_text(texts[i]);
  return out + "]";
}

// The sentences file: a group and a sentence per line, separated by a tab.
std::vector<std::string> sentences_of(const std::string& path) {
  std::vector<std::string> sentences;
  for (const std::string& line : bench::read_lines(path)) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) sentences.push_back(line.substr(tab + 1));
  }
  return sentences;
}

// The words of a sentence a checker flags: the peers word by word, the engine through its text check.
std::vector<std::string> flagged_words(const bench::Checker& checker, const bench::TextChecker* engine,
                                       const std::string& sentence) {
  std::vector<std::string> flagged;
  if (&checker == engine) {
    const std::vector<uint32_t> ranges = engine->unknown_ranges(sentence);  // ASCII: UTF-16 offsets are bytes
    for (size_t i = 0; i + 1 < ranges.size(); i += 2)
      flagged.push_back(sentence.substr(ranges[i], ranges[i + 1] - ranges[i]));
    return flagged;
  }
  for (const std::string& word : bench::words_of(sentence)) {
    if (!checker.is_known(word)) flagged.push_back(word);
  }
  return flagged;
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
  std::vector<bench::CheckPass> passes;
  std::vector<const bench::Checker*> suggesters;
  for (const auto& checker : checkers) {
    passes.push_back([&words, &checker] {
      size_t known = 0;
      for (const std::string& word : words) known += checker->is_known(word) ? 1 : 0;
      return known;
    });
    suggesters.push_back(checker.get());
  }
  // The engine's text check, as the editor uses it, counts the words of the same lines.
  passes.push_back([&] {
    size_t unknown = 0;
    for (const std::string& line : lines) unknown += lexicon->check_text(line);
    return words.size() - unknown;
  });
  std::cerr << "measuring checks...\n";
  const std::vector<bench::Throughput> checks = bench::measure_throughputs(words.size(), kThroughputRounds, passes);
  if (options.contains("--checks-only")) {
    std::cout << "{\"words\": " << words.size() << ", \"checkers\": {";
    for (size_t i = 0; i < checkers.size(); ++i) {
      std::cout << (i == 0 ? "" : ", ") << "\"" << checkers[i]->name()
                << "\": {\"check_words_per_second\": " << json_number(checks[i].words_per_second);
      if (checkers[i].get() == lexicon) {
        std::cout << ", \"check_text_words_per_second\": " << json_number(checks.back().words_per_second);
      }
      std::cout << "}";
    }
    std::cout << "}}\n";
    return 0;
  }

  const std::vector<bench::Typo> typos = bench::make_typos(
      words, std::stoul(options.at("--typos")), std::stoull(options.at("--seed")), known_to_all, known_to_any);
  bench::write_typos(options.at("--typos-out"), typos);
  const std::vector<std::string> variants = bench::make_variants(words, std::stoul(options.at("--typos")),
                                                                 std::stoull(options.at("--seed")) + 1, known_to_all);
  bench::write_lines(options.at("--variants-out"), variants);
  const std::vector<std::string> sentences = sentences_of(options.at("--sentences"));

  std::cerr << "measuring suggestions (Hunspell and Nuspell take a few minutes)...\n";
  const std::vector<bench::SuggestStats> suggestions = bench::measure_suggestions(suggesters, typos);

  std::cout << "{\"words\": " << words.size() << ", \"typos\": " << typos.size()
            << ", \"variants\": " << variants.size() << ", \"checkers\": {";
  for (size_t i = 0; i < checkers.size(); ++i) {
    std::cout << (i == 0 ? "" : ",") << "\n  \"" << checkers[i]->name()
              << "\": {\"check_words_per_second\": " << json_number(checks[i].words_per_second)
              << ", \"known_words\": " << checks[i].known
              << ", \"suggest_mean_ms\": " << json_number(suggestions[i].mean_ms)
              << ", \"suggest_p95_ms\": " << json_number(suggestions[i].p95_ms)
              << ", \"suggest_max_ms\": " << json_number(suggestions[i].max_ms)
              << ", \"top1_share\": " << json_number(suggestions[i].top1_share)
              << ", \"top5_share\": " << json_number(suggestions[i].top5_share);
    size_t accepted = 0;
    for (const std::string& variant : variants) accepted += checkers[i]->is_known(variant) ? 1 : 0;
    std::cout << ", \"variants_accepted\": " << accepted << ", \"sentences\": [";
    for (size_t s = 0; s < sentences.size(); ++s) {
      std::cout << (s == 0 ? "" : ", ") << json_texts(flagged_words(*checkers[i], lexicon, sentences[s]));
    }
    std::cout << "]";
    if (checkers[i].get() == lexicon) {
      std::cout << ", \"check_text_words_per_second\": " << json_number(checks.back().words_per_second)
                << ", \"check_text_known_words\": " << checks.back().known;
    }
    std::cout << "}";
  }
  std::cout << "\n}}\n";
  return 0;
} catch (const std::exception& error) {
  std::cerr << "lexicon_bench: " << error.what() << "\n";
  return 1;
}

// The spelling engine as the benchmark sees it: the native `lexicon_core` library over the word-list file.
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "checkers.h"
#include "lexicon.h"

namespace bench {

namespace {

// The editor asks for five suggestions.
constexpr uint32_t kSuggestionLimit = 5;

class LexiconChecker final : public TextChecker {
 public:
  explicit LexiconChecker(std::unique_ptr<lexicon::Lexicon> engine) : engine_(std::move(engine)) {}
  std::string name() const override { return "Lexicon"; }
  bool is_known(const std::string& word) const override { return engine_->is_known(word); }
  std::vector<std::string> suggest(const std::string& word) const override {
    return engine_->suggest(word, kSuggestionLimit);
  }
  size_t check_text(const std::string& text) const override {
    engine_->check_text(text, ranges_);
    return ranges_.size() / 2;
  }
  std::vector<uint32_t> unknown_ranges(const std::string& text) const override { return engine_->check_text(text); }

 private:
  std::unique_ptr<lexicon::Lexicon> engine_;
  mutable std::vector<uint32_t> ranges_;  // reused, as the module's binding reuses its buffer
};

}  // namespace

std::unique_ptr<TextChecker> make_lexicon(const std::string& word_list_path) {
  std::ifstream input(word_list_path, std::ios::binary);
  if (!input) throw std::runtime_error("cannot read " + word_list_path);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  std::unique_ptr<lexicon::Lexicon> engine = lexicon::Lexicon::open(std::move(bytes));
  if (!engine) throw std::runtime_error(word_list_path + " is not a word list");
  return std::make_unique<LexiconChecker>(std::move(engine));
}

}  // namespace bench

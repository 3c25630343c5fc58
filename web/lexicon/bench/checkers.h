// The spelling checkers under comparison behind one interface: the known-word test and suggestions
// for one word. The engine adds a text-level check (its own tokenizer), which the editor uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

class Checker {
 public:
  virtual ~Checker() = default;
  virtual std::string name() const = 0;
  virtual bool is_known(const std::string& word) const = 0;
  virtual std::vector<std::string> suggest(const std::string& word) const = 0;
};

// The spelling engine also checks whole texts with its own tokenizer, as the editor does.
class TextChecker : public Checker {
 public:
  // The number of words of the text the engine does not recognise.
  virtual size_t check_text(const std::string& text) const = 0;
  // Their ranges in UTF-16 code units, [start0, end0, start1, end1, ...].
  virtual std::vector<uint32_t> unknown_ranges(const std::string& text) const = 0;
};

std::unique_ptr<Checker> make_hunspell(const std::string& aff_path, const std::string& dic_path);
std::unique_ptr<Checker> make_nuspell(const std::string& aff_path);
std::unique_ptr<TextChecker> make_lexicon(const std::string& word_list_path);

}  // namespace bench

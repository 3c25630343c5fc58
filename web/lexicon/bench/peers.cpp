// Hunspell and Nuspell through their installed libraries, with their en_US dictionary.
#include <hunspell/hunspell.hxx>
#include <nuspell/dictionary.hxx>

#include <filesystem>
#include <stdexcept>

#include "checkers.h"

namespace bench {

namespace {

class HunspellChecker final : public Checker {
 public:
  HunspellChecker(const std::string& aff_path, const std::string& dic_path)
      : hunspell_(aff_path.c_str(), dic_path.c_str()) {}
  std::string name() const override { return "Hunspell"; }
  bool is_known(const std::string& word) const override { return hunspell_.spell(word); }
  std::vector<std::string> suggest(const std::string& word) const override { return hunspell_.suggest(word); }

 private:
  // Hunspell's spell and suggest are not const but keep no state a caller can see.
  mutable Hunspell hunspell_;
};

class NuspellChecker final : public Checker {
 public:
  // Nuspell is given only the .aff path and looks for the .dic file of the same name beside it. A
  // failed load throws from this constructor, so no checker exists without its dictionary.
  explicit NuspellChecker(const std::string& aff_path) { dictionary_.load_aff_dic(std::filesystem::path(aff_path)); }
  std::string name() const override { return "Nuspell"; }
  bool is_known(const std::string& word) const override { return dictionary_.spell(word); }
  std::vector<std::string> suggest(const std::string& word) const override {
    // Nuspell fills a vector passed by reference; a fresh one for each call keeps earlier
    // suggestions out of the result.
    std::vector<std::string> out;
    dictionary_.suggest(word, out);
    return out;
  }

 private:
  nuspell::Dictionary dictionary_;
};

}  // namespace

std::unique_ptr<Checker> make_hunspell(const std::string& aff_path, const std::string& dic_path) {
  // Hunspell's constructor does not throw for a missing file, and the checker would then run on
  // without its words and give meaningless figures. Nuspell reports such a failure itself, so
  // make_nuspell has no check like this one.
  if (!std::filesystem::exists(aff_path) || !std::filesystem::exists(dic_path)) {
    throw std::runtime_error("missing Hunspell dictionary " + aff_path);
  }
  return std::make_unique<HunspellChecker>(aff_path, dic_path);
}

std::unique_ptr<Checker> make_nuspell(const std::string& aff_path) {
  return std::make_unique<NuspellChecker>(aff_path);
}

}  // namespace bench

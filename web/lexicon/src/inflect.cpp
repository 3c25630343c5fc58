// Word forms by regular English suffix rules; there is no table of irregular words.
#include <algorithm>

#include "lexicon.h"

namespace lexicon {

namespace {

// Only non-empty words made wholly of ASCII letters get past generate_forms, which hands them to a
// temporary Inflector. Its forms() picks the builders for the part of speech, and each builder
// tries its endings in order, the first match deciding. Endings are tested on the lowered copy,
// while the result is cut from the original spelling; lowering goes byte by byte, so both have the
// same length and a count taken from one fits the other.
bool is_vowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }
// Counts y as a consonant, and would count an uppercase vowel as one too, so callers pass
// characters of lower_.
bool is_consonant(char c) { return !is_vowel(c); }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The rules test the lowercased word; forms keep the word as written and add lowercase letters.
class Inflector {
 public:
  // word_ stays a view of the caller's text, so an Inflector must not outlive it; the forms it
  // returns own their strings.
  explicit Inflector(std::string_view word) : word_(word), lower_(word) {
    std::transform(lower_.begin(), lower_.end(), lower_.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  }

  std::vector<WordForm> forms(std::string_view part_of_speech) const {
    if (part_of_speech == "noun") return {{FormKind::Plural, s_form()}};
    if (part_of_speech == "verb") return verb_forms();
    if (part_of_speech == "adjective") return adjective_forms();
    return {};
  }

 private:
  size_t size() const { return lower_.size(); }
  char last() const { return lower_.back(); }
  bool ends_with(std::string_view suffix) const { return lower_.ends_with(suffix); }
  // count must not exceed the word's length, or the subtraction wraps; callers have already
  // matched an ending at least that long.
  std::string without_last(size_t count) const { return std::string(word_.substr(0, word_.size() - count)); }
  std::string word() const { return std::string(word_); }

  bool consonant_y_ending() const { return size() >= 2 && last() == 'y' && is_consonant(lower_[size() - 2]); }

  bool consonant_vowel_consonant_ending() const {
    if (size() < 3) return false;
    const char x = lower_[size() - 3], y = lower_[size() - 2], z = lower_[size() - 1];
    // A u after q counts as a consonant, so "quit" ends consonant-vowel-consonant and gives
    // "quitting".
    const bool x_consonant = is_consonant(x) || (x == 'u' && size() >= 4 && lower_[size() - 4] == 'q');
    return x_consonant && is_vowel(y) && is_consonant(z);
  }

  bool doubling_allowed() const {
    // A final w, x or y is not doubled: "show", "fix" and "play" give "showing", "fixing" and
    // "playing".
    return consonant_vowel_consonant_ending() && last() != 'w' && last() != 'x' && last() != 'y';
  }

  // Estimates syllables as runs of vowels, with y as a vowel here. A final e is discounted except
  // after l: "make" has two runs and counts 1, "table" keeps 2.
  int syllables() const {
    int count = 0;
    bool in_run = false;
    for (char c : lower_) {
      const bool vowel_like = is_vowel(c) || c == 'y';
      if (vowel_like && !in_run) ++count;
      in_run = vowel_like;
    }
    if (ends_with("e") && !ends_with("le") && count > 1) --count;
    return std::max(count, 1);
  }

  // Plural and third person singular.
  std::string s_form() const {
    if (ends_with("s") || ends_with("x") || ends_with("z") || ends_with("ch") || ends_with("sh")) return word() + "es";
    if (consonant_y_ending()) return without_last(1) + "ies";
    return word() + "s";
  }

  std::string present_participle(bool doubling_permitted) const {
    // Must precede the rule for a final e, which would turn "die" into "diing" instead of "dying".
    if (ends_with("ie")) return without_last(2) + "ying";
    if (ends_with("e") && !ends_with("ee") && !ends_with("oe") && !ends_with("ye")) return without_last(1) + "ing";
    if (doubling_permitted && doubling_allowed()) return word() + last() + "ing";
    return word() + "ing";
  }

  std::string past(bool doubling_permitted) const {
    if (ends_with("e")) return word() + "d";
    if (consonant_y_ending()) return without_last(1) + "ied";
    if (doubling_permitted && doubling_allowed()) return word() + last() + "ed";
    return word() + "ed";
  }

  std::string graded(std::string_view suffix) const {
    // The suffix's own e is dropped, so "large" with "er" gives "larger"; the suffix must not be
    // empty.
    if (ends_with("e")) return word() + std::string(suffix.substr(1));
    if (consonant_y_ending()) return without_last(1) + "i" + std::string(suffix);
    if (doubling_allowed()) return word() + last() + std::string(suffix);
    return word() + std::string(suffix);
  }

  std::string adverb() const {
    if (size() == 1) return word() + "ly";
    if (ends_with("ic")) return word() + (lower_ == "public" ? "ly" : "ally");
    // "simple" becomes "simply"; the consonant before "le" is required.
    if (ends_with("le") && size() >= 3 && is_consonant(lower_[size() - 3])) return without_last(1) + "y";
    if (consonant_y_ending()) return without_last(1) + "ily";
    if (ends_with("ll")) return word() + "y";
    return word() + "ly";
  }

  std::vector<WordForm> verb_forms() const {
    std::vector<WordForm> forms{{FormKind::ThirdSingular, s_form()}};
    // Spelling alone doesn't settle doubling in longer verbs, so both variants are listed,
    // undoubled first: "travel" gives "traveling", "traveled", then "travelling", "travelled". A
    // kind can therefore occur twice in the result.
    if (doubling_allowed() && syllables() >= 2) {
      forms.push_back({FormKind::PresentParticiple, present_participle(false)});
      forms.push_back({FormKind::Past, past(false)});
    }
    forms.push_back({FormKind::PresentParticiple, present_participle(true)});
    forms.push_back({FormKind::Past, past(true)});
    return forms;
  }

  std::vector<WordForm> adjective_forms() const {
    std::vector<WordForm> forms;
    // From three counted syllables on there is no graded form: "beautiful" yields only
    // "beautifully".
    if (syllables() < 3) {
      forms.push_back({FormKind::Comparative, graded("er")});
      forms.push_back({FormKind::Superlative, graded("est")});
    }
    forms.push_back({FormKind::Adverb, adverb()});
    return forms;
  }

  std::string_view word_;
  std::string lower_;
};

}  // namespace

std::string_view form_kind_name(FormKind kind) {
  switch (kind) {
    case FormKind::Plural:
      return "plural";
    case FormKind::ThirdSingular:
      return "third-singular";
    case FormKind::PresentParticiple:
      return "present-participle";
    case FormKind::Past:
      return "past";
    case FormKind::Comparative:
      return "comparative";
    case FormKind::Superlative:
      return "superlative";
    case FormKind::Adverb:
      return "adverb";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

std::vector<WordForm> generate_forms(std::string_view word, std::string_view part_of_speech) {
  // all_of is true for an empty range, so emptiness needs its own test; otherwise an empty noun
  // would yield "s".
  if (word.empty() || !std::all_of(word.begin(), word.end(), is_ascii_letter)) return {};
  return Inflector(word).forms(part_of_speech);
}

}  // namespace lexicon

/*
 * Answers character-property questions and maps case by binary search in static tables, which must
 * stay sorted by first code point, with ranges and runs that don't overlap. Single-character
 * mapping looks only at the character itself. Whole-text lowering adds one context check, for the
 * capital sigma, before falling back on that mapping.
 */
#include "unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace lexicon::unicode {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Stands for count characters spaced stride apart, each mapped by adding the signed delta. With
// first 0x100, count 3 and stride 2 it covers 0x100, 0x102 and 0x104; 0x101 leaves a remainder and
// is not mapped. A stride of 0 would divide by zero in append_mapped.
struct CaseRun {
  char32_t first;
  uint16_t count;
  uint8_t stride;
  int32_t delta;
};

struct CaseExpansion {
  char32_t code_point;
  char32_t mapping[3];  // zero-terminated when shorter
};

#include "unicode_tables.inc"

template <size_t N>
bool in_ranges(const CodePointRange (&table)[N], char32_t c) {
  // Finds the first range starting above c, so only the range before it can contain c; at the
  // table's beginning there is none.
  const auto after = std::upper_bound(std::begin(table), std::end(table), c,
                                      [](char32_t value, const CodePointRange& range) { return value < range.first; });
  return after != std::begin(table) && c <= std::prev(after)->last;
}

template <size_t Runs, size_t Expansions>
void append_mapped(std::u32string& out, char32_t c, const CaseRun (&runs)[Runs],
                   const CaseExpansion (&expansions)[Expansions]) {
  // Expansions are searched first and return at once, so an entry here overrides any run covering
  // the same character.
  const auto expansion =
      std::lower_bound(std::begin(expansions), std::end(expansions), c,
                       [](const CaseExpansion& entry, char32_t value) { return entry.code_point < value; });
  if (expansion != std::end(expansions) && expansion->code_point == c) {
    for (char32_t mapped : expansion->mapping) {
      if (mapped != 0) out.push_back(mapped);
    }
    return;
  }
  const auto after = std::upper_bound(std::begin(runs), std::end(runs), c,
                                      [](char32_t value, const CaseRun& run) { return value < run.first; });
  if (after != std::begin(runs)) {
    const CaseRun& run = *std::prev(after);
    const char32_t offset = c - run.first;
    if (offset % run.stride == 0 && offset / run.stride < run.count) {
      out.push_back(static_cast<char32_t>(static_cast<int32_t>(c) + run.delta));
      return;
    }
  }
  // Characters without a mapping are appended unchanged, so the caller gets output for them too.
  out.push_back(c);
}

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;

bool is_cased(char32_t c) { return in_ranges(kCased, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(kCaseIgnorable, c); }

// The Final_Sigma condition: a cased letter (then case-ignorable characters) before the sigma, and no
// cased letter (after case-ignorable characters) after it.
bool ends_word(std::u32string_view text, size_t at) {
  // A sigma at the start of the text has nothing before it and fails here, so a lone one lowers to
  // the ordinary form.
  size_t before = at;
  while (before > 0 && is_case_ignorable(text[before - 1])) --before;
  if (before == 0 || !is_cased(text[before - 1])) return false;
  size_t after = at + 1;
  while (after < text.size() && is_case_ignorable(text[after])) ++after;
  return after == text.size() || !is_cased(text[after]);
}

}  // namespace

bool is_alphabetic(char32_t c) { return in_ranges(kAlphabetic, c); }
bool is_uppercase(char32_t c) { return in_ranges(kUppercase, c); }
bool is_numeric(char32_t c) { return in_ranges(kNumeric, c); }

void append_lower(std::u32string& out, char32_t c) { append_mapped(out, c, kLowerRuns, kLowerExpansions); }
void append_upper(std::u32string& out, char32_t c) { append_mapped(out, c, kUpperRuns, kUpperExpansions); }

std::u32string lower_text(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The context is read from the original text, not from out, whose indexes can shift when a
    // character expands.
    if (text[i] == kCapitalSigma && ends_word(text, i)) {
      out.push_back(kFinalSigma);
    } else {
      append_lower(out, text[i]);
    }
  }
  return out;
}

std::u32string upper_text(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) append_upper(out, c);
  return out;
}

}  // namespace lexicon::unicode

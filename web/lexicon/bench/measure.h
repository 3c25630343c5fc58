// Timing of the two measured operations: checking a sequence of words, and suggesting for typos.
// The checkers take turns (pass by pass, typo by typo), so a busy spell on a shared machine slows
// them all alike instead of whichever happened to be measured at the time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "checkers.h"
#include "typos.h"

namespace bench {

struct Throughput {
  double words_per_second = 0;
  size_t known = 0;  // words of the sequence the checker accepts, to show the runs did the same work
};

struct SuggestStats {
  double mean_ms = 0;
  double p95_ms = 0;
  double max_ms = 0;
  double top1_share = 0;  // typos whose intended word is the first suggestion
  double top5_share = 0;  // typos whose intended word is among the first five suggestions
};

// One pass checks the whole sequence once and returns how many words it accepts. Each pass runs `rounds`
// times, in turns; the fastest round counts, being the one least disturbed by other work.
using CheckPass = std::function<size_t()>;
std::vector<Throughput> measure_throughputs(size_t word_count, int rounds, const std::vector<CheckPass>& passes);

std::vector<SuggestStats> measure_suggestions(const std::vector<const Checker*>& checkers,
                                              const std::vector<Typo>& typos);

}  // namespace bench

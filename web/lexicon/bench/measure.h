// Timing of the two measured operations: checking a sequence of words, and suggesting for typos.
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
  double top5_share = 0;  // typos whose intended word is among the first five suggestions
};

// Best of `rounds` passes; `check_all` checks the whole sequence once and returns how many it accepts.
Throughput measure_throughput(size_t word_count, int rounds, const std::function<size_t()>& check_all);

SuggestStats measure_suggestions(const Checker& checker, const std::vector<Typo>& typos);

}  // namespace bench

/*
 * Times check passes and suggestion calls on a monotonic clock and reduces the raw times to rates,
 * latencies and hit shares. Both measuring functions loop over the checkers inside the loop over
 * rounds or typos, and keep one result slot per checker. Results therefore come back in the order
 * of the input, which callers rely on to match them up by index.
 */
#include "measure.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& sorted, double p) {
  // Nearest rank, counted from 1: for p = 95 and 30 values, 0.95 * 30 = 28.5 rounds up to rank 29,
  // which is index 28. The clamp needs at least one value, which summarize ensures by returning
  // early.
  const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

bool in_first_five(const std::vector<std::string>& suggestions, const std::string& word) {
  // A checker may return fewer than five suggestions, so the end of the search is capped at the
  // list's size.
  const auto end = suggestions.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(5, suggestions.size()));
  return std::find(suggestions.begin(), end, word) != end;
}

SuggestStats summarize(std::vector<double> millis, size_t top1, size_t top5) {
  SuggestStats stats;
  // Without samples the figures stay zero; going on would divide by zero and read the last element
  // of an empty vector.
  if (millis.empty()) return stats;
  std::sort(millis.begin(), millis.end());
  stats.mean_ms = std::accumulate(millis.begin(), millis.end(), 0.0) / static_cast<double>(millis.size());
  stats.p95_ms = percentile(millis, 95);
  stats.max_ms = millis.back();
  stats.top1_share = static_cast<double>(top1) / static_cast<double>(millis.size());
  stats.top5_share = static_cast<double>(top5) / static_cast<double>(millis.size());
  return stats;
}

}  // namespace

std::vector<Throughput> measure_throughputs(size_t word_count, int rounds, const std::vector<CheckPass>& passes) {
  std::vector<Throughput> results(passes.size());
  // Starting at infinity lets the first round always replace it; with no rounds at all the rate
  // comes out as 0.
  std::vector<double> best_seconds(passes.size(), INFINITY);
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < passes.size(); ++i) {
      const Clock::time_point start = Clock::now();
      // Each round overwrites the count, so the last one is reported, while the time kept is the
      // shortest.
      results[i].known = passes[i]();
      best_seconds[i] = std::min(best_seconds[i], seconds_since(start));
    }
  }
  for (size_t i = 0; i < passes.size(); ++i) {
    results[i].words_per_second = static_cast<double>(word_count) / best_seconds[i];
  }
  return results;
}

std::vector<SuggestStats> measure_suggestions(const std::vector<const Checker*>& checkers,
                                              const std::vector<Typo>& typos) {
  for (const Checker* checker : checkers) checker->suggest("warmup");  // first-call set-up is no latency
  std::vector<std::vector<double>> millis(checkers.size());
  std::vector<size_t> top1(checkers.size(), 0);
  std::vector<size_t> top5(checkers.size(), 0);
  for (const Typo& typo : typos) {
    for (size_t i = 0; i < checkers.size(); ++i) {
      const Clock::time_point start = Clock::now();
      const std::vector<std::string> suggestions = checkers[i]->suggest(typo.typo);
      // The time is taken before the suggestions are compared with the intended word, so scoring
      // does not count as latency.
      millis[i].push_back(seconds_since(start) * 1000.0);
      if (!suggestions.empty() && suggestions.front() == typo.intended) ++top1[i];
      if (in_first_five(suggestions, typo.intended)) ++top5[i];
    }
  }
  std::vector<SuggestStats> stats;
  for (size_t i = 0; i < checkers.size(); ++i) stats.push_back(summarize(std::move(millis[i]), top1[i], top5[i]));
  return stats;
}

}  // namespace bench

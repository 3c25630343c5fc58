#include "measure.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& sorted, double p) {
  const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

Throughput measure_throughput(size_t word_count, int rounds, const std::function<size_t()>& check_all) {
  Throughput result;
  double best_seconds = 0;
  for (int round = 0; round < rounds; ++round) {
    const Clock::time_point start = Clock::now();
    result.known = check_all();
    const double seconds = seconds_since(start);
    if (round == 0 || seconds < best_seconds) best_seconds = seconds;
  }
  result.words_per_second = static_cast<double>(word_count) / best_seconds;
  return result;
}

SuggestStats measure_suggestions(const Checker& checker, const std::vector<Typo>& typos) {
  checker.suggest("warmup");  // first-call set-up is not a suggestion's latency
  std::vector<double> millis;
  size_t top5 = 0;
  for (const Typo& typo : typos) {
    const Clock::time_point start = Clock::now();
    const std::vector<std::string> suggestions = checker.suggest(typo.typo);
    millis.push_back(seconds_since(start) * 1000.0);
    const auto first_five = suggestions.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(5, suggestions.size()));
    if (std::find(suggestions.begin(), first_five, typo.intended) != first_five) ++top5;
  }
  SuggestStats stats;
  if (millis.empty()) return stats;
  std::sort(millis.begin(), millis.end());
  stats.mean_ms = std::accumulate(millis.begin(), millis.end(), 0.0) / static_cast<double>(millis.size());
  stats.p95_ms = percentile(millis, 95);
  stats.max_ms = millis.back();
  stats.top5_share = static_cast<double>(top5) / static_cast<double>(typos.size());
  return stats;
}

}  // namespace bench

// Figures of the benchmarks that have a goal: the median and spread of
// repeated measurements, and the one "GOAL " line per goal that
// scripts/bench collects:
//   GOAL <what>: <figure> (<min>-<max>) goal <goal>: met
//   GOAL <what>: <figure> (<min>-<max>) goal <goal>: NOT met
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// The median and the smallest and largest of repeated measurements.
struct Spread {
  double median = 0;
  double min = 0;
  double max = 0;
};

inline Spread spread_of(std::vector<double> values) {
  Spread s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.min = values.front();
  s.max = values.back();
  return s;
}

enum class Want { kAtLeast, kAtMost };

// Prints the goal line (the median against the goal) and says whether the
// goal is met. `digits`: decimals of the figures.
inline bool report_goal(const std::string& what, const Spread& figure, Want want, double goal,
                        int digits = 2) {
  bool met = want == Want::kAtLeast ? figure.median >= goal : figure.median <= goal;
  std::printf("GOAL %s: %.*f (%.*f-%.*f) goal %s %.*f: %s\n", what.c_str(), digits, figure.median,
              digits, figure.min, digits, figure.max, want == Want::kAtLeast ? ">=" : "<=", digits,
              goal, met ? "met" : "NOT met");
  std::fflush(stdout);
  return met;
}

}  // namespace bench

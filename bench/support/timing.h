// Timing helpers the benchmarks share: the median of a set of figures and the median time of a call.
#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs `f` `runs` times and gives the median wall time in milliseconds.
template <class F>
double TimeMs(F&& f, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto a = std::chrono::steady_clock::now();
    f();
    auto b = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::milli>(b - a).count());
  }
  return Median(t);
}

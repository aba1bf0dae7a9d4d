// Wall-clock timing shared by the benchmarks: the fastest of a few runs.
#pragma once

#include <algorithm>
#include <chrono>

namespace Bench {

template <class F>
double best_of(int runs, F&& f) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    best = std::min(best, d.count());
  }
  return best;
}

// Three runs unless said otherwise.
template <class F>
double seconds(F&& f, int runs = 3) {
  return best_of(runs, f);
}

}  // namespace Bench

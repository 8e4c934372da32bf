// Helpers shared by the benchmarks that time gzip inflation.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "gzip/raw_inflater.hpp"

namespace vellumkite::bench {

inline double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// BENCHMARK_MAIN, plus the inflater the gzip runs used in the context block,
// so that figures from a zlib and an ISA-L build are not mixed up.
inline int run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("inflater", vellumkite::raw_inflater_name());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace vellumkite::bench

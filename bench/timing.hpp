#pragma once
// Wall-clock timing for the benchmarks: runs are timed in batches long
// enough for the clock to resolve them well, and the median batch is the
// figure, so one slow batch (another process, a page fault) does not move it.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace kavrex::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct PerRun {
  double seconds = 0;  // median over the batches
  std::uint64_t runsPerBatch = 0;
  int batches = 0;
};

// Times `run()`: first finds how many runs fill a batch of about
// `batchSeconds`, then times `batches` such batches.
template <class Run>
PerRun timePerRun(Run&& run, double batchSeconds = 0.05, int batches = 9) {
  std::uint64_t runs = 1;
  for (;;) {
    const Clock::time_point start = Clock::now();
    for (std::uint64_t i = 0; i < runs; ++i) run();
    const double elapsed = secondsSince(start);
    if (elapsed >= batchSeconds / 4) {
      runs = std::max<std::uint64_t>(
          1, static_cast<std::uint64_t>(static_cast<double>(runs) * batchSeconds / elapsed));
      break;
    }
    runs *= 2;
  }
  std::vector<double> perRun;
  for (int b = 0; b < batches; ++b) {
    const Clock::time_point start = Clock::now();
    for (std::uint64_t i = 0; i < runs; ++i) run();
    perRun.push_back(secondsSince(start) / static_cast<double>(runs));
  }
  return PerRun{median(perRun), runs, batches};
}

}  // namespace kavrex::bench

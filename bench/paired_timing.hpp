#pragma once
// Two programs timed against each other as whole processes: A and B are
// started in turn, A B A B ..., after one warm-up run of each, and the ratio
// A/B is taken pair by pair, so a change in the host's speed during the
// call falls on both halves of a pair. The figure is the median of those
// ratios; one slow or one lucky run does not move it.

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/process_timing.hpp"
#include "bench/timing.hpp"

namespace kavrex::bench {

// One run: wall seconds from the start to the reaping, and the CPU seconds
// (user + system) the system charged the child.
struct RunTime {
  double wall = 0;
  double cpu = 0;
};

inline double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// Starts the program, waits for it and times it; it must exit 0.
inline RunTime timeOnce(const Spawn& spawn, const std::string& what) {
  const Clock::time_point start = Clock::now();
  const pid_t child = startChild(spawn);
  rusage usage{};
  reapSucceeded(child, what, &usage);
  return RunTime{secondsSince(start), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

struct Pairs {
  std::vector<RunTime> a, b;
};

inline Pairs timePairs(const Spawn& a, const Spawn& b, int pairs, const std::string& aName,
                       const std::string& bName) {
  timeOnce(a, aName);
  timeOnce(b, bName);
  Pairs result;
  for (int i = 0; i < pairs; ++i) {
    result.a.push_back(timeOnce(a, aName));
    result.b.push_back(timeOnce(b, bName));
  }
  return result;
}

inline double medianOf(const std::vector<RunTime>& runs, double RunTime::*figure) {
  std::vector<double> values;
  for (const RunTime& run : runs) values.push_back(run.*figure);
  return median(values);
}

inline double medianRatio(const Pairs& pairs, double RunTime::*figure) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < pairs.a.size(); ++i) ratios.push_back(pairs.a[i].*figure / pairs.b[i].*figure);
  return median(ratios);
}

// The first line of /proc/loadavg: the 1, 5 and 15 minute load averages.
inline std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace kavrex::bench

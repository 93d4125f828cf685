#pragma once
// Two programs timed against each other as whole processes: A and B are
// started in turn, A B A B ..., after one warm-up run of each, and the ratio
// A/B is taken pair by pair, so a change in the host's speed during the
// call falls on both halves of a pair. The figure is the median of those
// ratios; one slow or one lucky run does not move it.

#include <sys/resource.h>
#include <sys/wait.h>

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
  std::vector<char*> argv;
  for (const std::string& word : spawn.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, spawn.stdinPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, spawn.stdoutPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(spawn.argv[0] + ": cannot be started");
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(what + " did not succeed");
  }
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

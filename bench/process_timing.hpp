#pragma once
// Programs timed as processes: each is started the same number of times, in
// alternating rounds so that a change in the host's load falls on all of
// them, and its figure is the median round's time a run.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/timing.hpp"

extern char** environ;

namespace kavrex::bench {

inline constexpr int kRunsPerRound = 20;

// A program's words and where its standard input and output go.
struct Spawn {
  std::vector<std::string> argv;
  std::string stdinPath = "/dev/null";
  std::string stdoutPath = "/dev/null";
};

// Starts the program; its standard input and output go where `spawn` says.
inline pid_t startChild(const Spawn& spawn) {
  std::vector<char*> argv;
  for (const std::string& word : spawn.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, spawn.stdinPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, spawn.stdoutPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(spawn.argv[0] + ": cannot be started");
  return child;
}

// Reaps the child, filling `usage` when given; it must have exited 0, or a
// figure would time a failure. `what` names it in the failure.
inline void reapSucceeded(pid_t child, const std::string& what, rusage* usage = nullptr) {
  int status = 0;
  if (wait4(child, &status, 0, usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(what + " did not succeed");
  }
}

// Starts the program and waits for it; it must succeed.
inline void runOnce(const Spawn& spawn, const std::string& what) {
  reapSucceeded(startChild(spawn), what);
}

struct Program {
  std::string label;
  Spawn spawn;
  std::vector<double> secondsPerRun;  // one a round
};

inline void timeRound(Program& program) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kRunsPerRound; ++i) runOnce(program.spawn, program.label);
  program.secondsPerRun.push_back(secondsSince(start) / kRunsPerRound);
}

// Times every program for at least `runs` runs in alternating rounds, after
// one run each that warms the page cache. Returns the number of rounds.
inline int timeInRounds(std::vector<Program>& programs, int runs) {
  for (Program& program : programs) runOnce(program.spawn, program.label);
  const int rounds = (runs + kRunsPerRound - 1) / kRunsPerRound;
  for (int round = 0; round < rounds; ++round) {
    for (Program& program : programs) timeRound(program);
  }
  return rounds;
}

// "<what>, N runs of each in R alternating rounds (the median round)".
inline void printRoundsHeading(const char* what, int rounds) {
  std::printf("%s, %d runs of each in %d alternating rounds (the median round)\n", what,
              rounds * kRunsPerRound, rounds);
}

// The program's median round as a time a run, its label in a column of
// `labelWidth`; with a reference, also the ratio over the reference's median.
inline void printMedian(const Program& program, int labelWidth, const Program* reference = nullptr) {
  const double seconds = median(program.secondsPerRun);
  if (reference == nullptr) {
    std::printf("%-*s %7.3f ms a run\n", labelWidth, program.label.c_str(), seconds * 1e3);
    return;
  }
  std::printf("%-*s %7.3f ms a run  %5.2f x %s\n", labelWidth, program.label.c_str(), seconds * 1e3,
              seconds / median(reference->secondsPerRun), reference->label.c_str());
}

}  // namespace kavrex::bench

#pragma once
// What every benchmark's main does around its work: a failure is printed on
// standard error behind the program's name and the exit code says so, and a
// benchmark that times processes takes the number of runs as its one word.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace kavrex::bench {

// Runs `body` and returns its exit code; a failure it throws is reported as
// "<name>: <what failed>" and ends as EXIT_FAILURE.
template <class Body>
int reportingFailures(const char* name, Body&& body) {
  try {
    return body();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", name, failure.what());
    return EXIT_FAILURE;
  }
}

// The run count of "<name> [runs]": `defaultRuns` without the word, else the
// word as a whole number from 1 to 100,000.
inline int runsArgument(const char* name, int argc, char** argv, int defaultRuns) {
  if (argc > 2) throw std::runtime_error(std::string("usage: ") + name + " [runs]");
  if (argc < 2) return defaultRuns;
  char* end = nullptr;
  const long runs = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || runs < 1 || runs > 100'000)
    throw std::runtime_error(std::string("not a run count: ") + argv[1]);
  return static_cast<int>(runs);
}

}  // namespace kavrex::bench

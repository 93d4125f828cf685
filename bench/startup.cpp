// The tool's start-up cost with its machine made, against a run of
// /bin/true: both are started as processes, the same number of times, in
// alternating rounds so that a change in the host's load falls on both.
//
// No command of kavrex makes the machine at every run yet, so this program
// also stands in for one: started with --probe it makes the PC the tool's
// commands use, loads the carried V2 segment into it and makes one far call,
// as a tool run that calls the boot code will. `kavrex --version` shows the
// tool's own start without the machine.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/timing.hpp"
#include "common/v2_layout.hpp"
#include "platform/bios_disk.hpp"
#include "platform/drive_map.hpp"
#include "platform/pc.hpp"
#include "tool/ipl_segment.hpp"

extern char** environ;

namespace kavrex::bench {
namespace {

constexpr int kDefaultRuns = 200;
constexpr int kRunsPerRound = 20;
constexpr const char* kProbeWord = "--probe";

// The machine as a tool run makes it: no drives (none is opened for this),
// the V2 segment loaded fresh, one far call that comes back.
int probe() {
  platform::DriveMap drives(platform::DriveConfig{}, stderr);
  platform::BiosDisk disk(drives);
  tool::IplSegment segment(disk, stderr);
  const platform::RunResult result =
      segment.pc().farCall(tool::kIplSegment, v2::getCodeSegment, platform::Registers{});
  const bool ok = result.reason == platform::StopReason::returned && result.registers.ax == tool::kIplSegment;
  if (!ok) std::fprintf(stderr, "bench_startup: the far call failed: %s\n", result.error.c_str());
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

std::string ownPath() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) throw std::runtime_error("cannot find this program's own path");
  return std::string(path.data(), static_cast<std::size_t>(length));
}

struct Program {
  std::string label;
  std::vector<std::string> argv;
  std::vector<double> secondsPerRun;  // one a round
};

// Starts the program with standard input and output on /dev/null and waits
// for it; it must succeed, or the figure would time a failure.
void runOnce(const Program& program) {
  std::vector<char*> argv;
  for (const std::string& word : program.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(program.argv[0] + ": cannot be started");
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(program.label + " did not succeed");
  }
}

void timeRound(Program& program) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kRunsPerRound; ++i) runOnce(program);
  program.secondsPerRun.push_back(secondsSince(start) / kRunsPerRound);
}

int compare(int runs) {
  std::vector<Program> programs = {
      {"/bin/true", {"/bin/true"}, {}},
      {"kavrex --version", {KAVREX_BINARY, "--version"}, {}},
      {"tool start with the machine", {ownPath(), kProbeWord}, {}},
  };
  for (Program& program : programs) runOnce(program);  // warm the page cache
  const int rounds = (runs + kRunsPerRound - 1) / kRunsPerRound;
  for (int round = 0; round < rounds; ++round) {
    for (Program& program : programs) timeRound(program);
  }

  std::printf("start-up, %d runs of each in %d alternating rounds (the median round)\n",
              rounds * kRunsPerRound, rounds);
  const double truth = median(programs.front().secondsPerRun);
  std::printf("%-28s %7.3f ms a run\n", programs.front().label.c_str(), truth * 1e3);
  for (std::size_t k = 1; k < programs.size(); ++k) {
    const double seconds = median(programs[k].secondsPerRun);
    std::printf("%-28s %7.3f ms a run  %5.2f x /bin/true\n", programs[k].label.c_str(), seconds * 1e3,
                seconds / truth);
  }
  std::printf("(the machine: a PC made, the V2 segment loaded, one far call to getCodeSegment)\n");
  return EXIT_SUCCESS;
}

int runsFrom(const char* word) {
  char* end = nullptr;
  const long runs = std::strtol(word, &end, 10);
  if (*end != '\0' || runs < 1 || runs > 100'000)
    throw std::runtime_error(std::string("not a run count: ") + word);
  return static_cast<int>(runs);
}

}  // namespace
}  // namespace kavrex::bench

int main(int argc, char** argv) {
  using namespace kavrex::bench;
  try {
    if (argc == 2 && std::string(argv[1]) == kProbeWord) return probe();
    if (argc > 2) throw std::runtime_error("usage: bench_startup [runs]");
    return compare(argc == 2 ? runsFrom(argv[1]) : kDefaultRuns);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bench_startup: %s\n", failure.what());
    return EXIT_FAILURE;
  }
}

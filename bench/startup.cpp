// The tool's start-up cost with its machine made, against a run of
// /bin/true: both are started as processes, the same number of times, in
// alternating rounds so that a change in the host's load falls on both.
//
// No command of kavrex makes the machine at every run yet, so this program
// also stands in for one: started with --probe it makes the PC the tool's
// commands use, loads the carried V2 segment into it and makes one far call,
// as a tool run that calls the boot code will. `kavrex --version` shows the
// tool's own start without the machine.

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_main.hpp"
#include "bench/process_timing.hpp"
#include "common/v2_layout.hpp"
#include "platform/bios/bios_disk.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/pc/pc.hpp"
#include "tool/ipl/ipl_segment.hpp"

namespace kavrex::bench {
namespace {

constexpr int kDefaultRuns = 200;
constexpr int kLabelWidth = 28;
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

int compare(int runs) {
  std::vector<Program> programs = {
      {"/bin/true", {{"/bin/true"}}, {}},
      {"kavrex --version", {{KAVREX_BINARY, "--version"}}, {}},
      {"tool start with the machine", {{ownPath(), kProbeWord}}, {}},
  };
  const int rounds = timeInRounds(programs, runs);
  printRoundsHeading("start-up", rounds);
  printMedian(programs.front(), kLabelWidth);
  for (std::size_t k = 1; k < programs.size(); ++k) printMedian(programs[k], kLabelWidth, &programs.front());
  std::printf("(the machine: a PC made, the V2 segment loaded, one far call to getCodeSegment)\n");
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kavrex::bench

int main(int argc, char** argv) {
  using namespace kavrex::bench;
  return reportingFailures("bench_startup", [&] {
    if (argc == 2 && std::string(argv[1]) == kProbeWord) return probe();
    return compare(runsArgument("bench_startup", argc, argv, kDefaultRuns));
  });
}

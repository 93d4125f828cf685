// The emulated PC's speed: a far-call round trip into an entry that returns
// at once, a power-on of the fixture MBR up to its first key wait, and the
// CPU's rate on a plain loop. Each figure is a time per run and an
// instruction count.
//
// An instruction count is the least instruction budget under which the run
// still ends the way it should: runs are deterministic, so that is what the
// run costs against the budget a tool run sets. A far call's count includes
// the one the machine charges for reaching its return trap.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_disk.hpp"
#include "bench/bench_main.hpp"
#include "bench/instruction_count.hpp"
#include "bench/timing.hpp"
#include "common/bios_disk_calls.hpp"
#include "common/chs.hpp"
#include "platform/bios/bios_disk.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/pc/pc.hpp"

namespace kavrex::bench {
namespace {

using platform::Pc;
using platform::Registers;
using platform::RunResult;
using platform::StopReason;

// Where the benchmark loads its blocks: clear of the PC's own trap and stack.
constexpr std::uint16_t kBlockSegment = 0x2000;
// Entries of bench_block.
constexpr std::uint16_t kReturnEntry = 0x0000;
constexpr std::uint16_t kSpinEntry = 0x0003;
constexpr std::uint8_t kBootDrive = kFirstHardDisk;
constexpr std::uint64_t kImageSectors = 2048;
constexpr std::uint64_t kSpinInstructions = 10'000'000;
constexpr int kSpinRuns = 7;

std::vector<std::uint8_t> loadBlock(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": not built (run bench/run.sh)");
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> benchBlock() {
  return loadBlock(std::filesystem::path(KAVREX_BENCH_BLOCKS_DIR) / "bench_block.bin");
}

// A hard-disk image in a folder of its own under /tmp, removed afterwards:
// the fixture MBR in sector 1 and the bytes it reports in sector 2.
class FixtureDisk {
 public:
  FixtureDisk() {
    std::vector<std::uint8_t> start =
        loadBlock(std::filesystem::path(KAVREX_FIXTURES_DIR) / "fixture_mbr.bin");
    if (start.size() != kSectorBytes) throw std::runtime_error("fixture_mbr.bin is not one sector");
    for (std::uint8_t i = 0; i < 8; ++i) start.push_back(static_cast<std::uint8_t>(i * 0x11));
    writeImage(path(), kImageSectors, start);
  }

  std::filesystem::path path() const { return dir_ / "disk.img"; }

 private:
  TempDir dir_;
};

// The drives and the PC over them; no drive at all unless one is given.
struct BenchPc {
  explicit BenchPc(platform::DriveConfig config)
      : drives(std::move(config), stderr), disk(drives), pc(disk) {}
  platform::DriveMap drives;
  platform::BiosDisk disk;
  Pc pc;
};

void expectStop(const RunResult& result, StopReason expected, const char* what) {
  if (result.reason == expected) return;
  throw std::runtime_error(std::string(what) + " stopped with " + platform::stopReasonName(result.reason) +
                           " instead of " + platform::stopReasonName(expected) + ": " + result.error);
}

struct Figure {
  PerRun time;
  std::uint64_t instructions = 0;
};

// The figure of `run()` on `pc`, a run that must end with `ends`: its
// instruction count, then its time with the default budget set back.
template <class Run>
Figure figureOf(Pc& pc, Run&& run, StopReason ends) {
  Figure figure;
  figure.instructions = instructionCount([&](std::uint64_t budget) {
    pc.setInstructionBudget(budget);
    return run().reason == ends;
  });
  pc.setInstructionBudget(platform::kDefaultInstructionBudget);
  figure.time = timePerRun([&] { run(); });
  return figure;
}

Figure farCallRoundTrip() {
  BenchPc machine{platform::DriveConfig{}};
  Pc& pc = machine.pc;
  pc.write(kBlockSegment, 0, benchBlock());
  auto call = [&] { return pc.farCall(kBlockSegment, kReturnEntry, Registers{}); };
  expectStop(call(), StopReason::returned, "the far call");
  return figureOf(pc, call, StopReason::returned);
}

Figure powerOnToKeyWait(const FixtureDisk& image) {
  BenchPc machine{oneHardDisk(image.path())};
  Pc& pc = machine.pc;
  // The call log would grow with every run; the runs only need it empty.
  auto boot = [&] {
    pc.clearCalls();
    return pc.powerOn(kBootDrive);
  };
  expectStop(boot(), StopReason::keyWaitEmpty, "the power-on");
  if (pc.video().text().find("lba1=00 11 22 33") == std::string::npos) {
    throw std::runtime_error("the fixture MBR did not read its sector: " + pc.video().text());
  }

  return figureOf(pc, boot, StopReason::keyWaitEmpty);
}

// Seconds for kSpinInstructions of the spin loop, the median of a few runs.
double spinSeconds() {
  BenchPc machine{platform::DriveConfig{}};
  Pc& pc = machine.pc;
  pc.write(kBlockSegment, 0, benchBlock());
  pc.setInstructionBudget(kSpinInstructions);
  std::vector<double> seconds;
  for (int run = 0; run < kSpinRuns; ++run) {
    const Clock::time_point start = Clock::now();
    const RunResult result = pc.farCall(kBlockSegment, kSpinEntry, Registers{.ds = kBlockSegment});
    seconds.push_back(secondsSince(start));
    expectStop(result, StopReason::budgetExhausted, "the spin loop");
  }
  return median(seconds);
}

double microseconds(double seconds) { return seconds * 1e6; }
double millionsPerSecond(double instructions, double seconds) { return instructions / seconds / 1e6; }

void printFigure(const char* name, const Figure& figure, const char* what) {
  std::printf("%-21s %8.2f us a run, %6llu instructions  (%s; median of %d batches of %llu runs)\n", name,
              microseconds(figure.time.seconds), static_cast<unsigned long long>(figure.instructions), what,
              figure.time.batches, static_cast<unsigned long long>(figure.time.runsPerBatch));
}

int run() {
  const FixtureDisk image;
  std::printf("kavrex emulated PC, %s build\n", KAVREX_BUILD_TYPE);
  printFigure("far-call round trip", farCallRoundTrip(), "a lone RETF; reaching the return trap counts one");
  const Figure powerOn = powerOnToKeyWait(image);
  printFigure("power-on to key wait", powerOn, "fixture_mbr: clear, greeting, one sector read, key wait");
  const double seconds = spinSeconds();
  std::printf("%-21s %8.1f million instructions a second  (a spin loop of %llu: %.3f s, median of %d)\n",
              "machine speed", millionsPerSecond(static_cast<double>(kSpinInstructions), seconds),
              static_cast<unsigned long long>(kSpinInstructions), seconds, kSpinRuns);
  std::printf("%-21s %8.1f million instructions a second  (the power-on above, BIOS services included)\n", "",
              millionsPerSecond(static_cast<double>(powerOn.instructions), powerOn.time.seconds));
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kavrex::bench

int main() { return kavrex::bench::reportingFailures("bench_machine", kavrex::bench::run); }

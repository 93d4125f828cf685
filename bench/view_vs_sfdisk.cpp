// `kavrex view` and `kavrex viewall` of a disk against `sfdisk -d` of the
// same image: a disk of 26 partition-table sectors (the MBR and 25 extended
// tables, as many as the tool's scan lists), partitioned by sfdisk itself.
// Every program is started as a process the same number of times, in
// alternating rounds so that a change in the host's load falls on all of
// them; the figure is the median round, and the ratio is against sfdisk.
// The test mode (quorvane2) runs in the same rounds with a key script that
// moves the selection once and leaves with E: its whole run, the menu's
// scan of the 26 tables and the printed screen included.
// Two in-process lines then show where a kavrex run's time beyond its
// one-sector view goes: making the PC with the V2 segment, and the scan.
//
// Usage: bench_view_vs_sfdisk [runs]   (default 200 of each)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_disk.hpp"
#include "bench/bench_main.hpp"
#include "bench/process_timing.hpp"
#include "bench/sfdisk_disks.hpp"
#include "bench/timing.hpp"
#include "platform/bios/bios_disk.hpp"
#include "platform/drives/drive_map.hpp"
#include "tool/ipl/ipl_segment.hpp"

namespace kavrex::bench {
namespace {

constexpr int kDefaultRuns = 200;
constexpr int kLabelWidth = 27;

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t countOf(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

// Both tools must list every table before their times mean anything.
void checkListings(const TempDir& scratch, const std::vector<std::string>& kavrexView,
                   const std::vector<std::string>& sfdiskDump) {
  const auto out = scratch / "out.txt";
  runOnce({kavrexView, "/dev/null", out.string()}, "kavrex view");
  const std::string view = readText(out);
  if (countOf(view, "Linux extfs\n") != kChainLogicalDrives || countOf(view, "not all") != 0) {
    throw std::runtime_error("kavrex view does not list the 25 logical drives:\n" + view);
  }
  runOnce({sfdiskDump, "/dev/null", out.string()}, "sfdisk -d");
  if (countOf(readText(out), "type=83") != kChainLogicalDrives) {
    throw std::runtime_error("sfdisk -d does not list the 25 logical drives");
  }
}

// The test mode's run must show the menu of all 26 tables, without the
// slot limit's warning, as the key script left it.
void checkTestMode(const TempDir& scratch, const Spawn& testMode) {
  const auto out = scratch / "out.txt";
  runOnce({testMode.argv, testMode.stdinPath, out.string()}, "kavrex quorvane2");
  const std::string screen = readText(out);
  const bool listed =
      screen.find("   * #12 00") != std::string::npos && screen.find("     #15 83") != std::string::npos;
  if (!listed || screen.find("WARNING") != std::string::npos) {
    throw std::runtime_error("kavrex quorvane2 does not show the menu of the 26 tables:\n" + screen);
  }
}

// The tool's own PC, made as a run makes it, and the scan of HDD#1 in it;
// the scan must list all 26 tables, the limit unreached.
void timeInProcess(const std::filesystem::path& image) {
  platform::DriveMap drives(oneHardDisk(image, platform::GeometryCounts{kChainCylinders, 255, 63}), stderr);
  platform::BiosDisk disk(drives);

  const PerRun made = timePerRun([&] { tool::IplSegment segment(disk, stderr); });
  tool::IplSegment segment(disk, stderr);
  if (segment.scanDrive(0x80).records.size() != kChainLogicalDrives + 1) {
    throw std::runtime_error("the in-process scan does not list the 26 tables");
  }
  const PerRun scanned = timePerRun([&] { segment.scanDrive(0x80); });
  std::printf("in the process: PC made, V2 segment loaded %7.3f ms; scan of the 26 tables "
              "%7.3f ms (median of %d batches)\n",
              made.seconds * 1e3, scanned.seconds * 1e3, scanned.batches);
}

int compare(int runs) {
  const TempDir scratch;
  const auto image = scratch / "disk.img";
  const std::string sfdisk = sfdiskPath();
  partitionTableChain(scratch, image);

  const std::vector<std::string> kavrex = {KAVREX_BINARY, "--hdd", image.string(), "--geometry",
                                           std::to_string(kChainCylinders) + ",255,63"};
  auto withWords = [&](std::vector<std::string> words) {
    std::vector<std::string> argv = kavrex;
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
  };
  const std::vector<std::string> sfdiskDump = {sfdisk, "-d", image.string()};
  checkListings(scratch, withWords({"view"}), sfdiskDump);
  const auto keyScript = scratch / "keys.txt";
  std::ofstream(keyScript) << "down E\n";
  const Spawn testMode{withWords({"quorvane2"}), keyScript.string()};
  checkTestMode(scratch, testMode);

  std::vector<Program> programs = {
      {"sfdisk -d", {sfdiskDump}, {}},
      {"kavrex view", {withWords({"view"})}, {}},
      {"kavrex viewall", {withWords({"viewall"})}, {}},
      {"kavrex V1 view (MBR only)", {withWords({"V1", "view"})}, {}},
      {"kavrex quorvane2 (scripted)", testMode, {}},
  };
  const int rounds = timeInRounds(programs, runs);
  printRoundsHeading("view of a disk with 26 partition-table sectors", rounds);
  for (const Program& program : programs) printMedian(program, kLabelWidth, &programs.front());
  std::printf("(the goal: kavrex view and viewall no slower than sfdisk -d, 1.00 x or less)\n");
  timeInProcess(image);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kavrex::bench

int main(int argc, char** argv) {
  using namespace kavrex::bench;
  return reportingFailures("bench_view_vs_sfdisk", [&] {
    return compare(runsArgument("bench_view_vs_sfdisk", argc, argv, kDefaultRuns));
  });
}

// Host instructions per emulated instruction in the scan: the V2 block's
// scan of the 26 table sectors of the sfdisk-made chain disk
// (bench/sfdisk_disks.hpp), in the tool's own PC.
//
// The emulated count is exact (the least instruction budget under which the
// scan still comes back). The host count comes from callgrind: this program
// starts itself under `valgrind --tool=callgrind` with --probe, which runs
// the scans in one function whose instructions alone are collected, and
// reads the total from callgrind's output, and beside it the share of the
// instructions libx86emu's own code executed (its functions' self cost): the
// floor no change of the PC around the emulator can go below. Without
// valgrind (Debian package valgrind) the host figures are left out.
//
// Usage: bench_scan_cost

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <utility>

#include "bench/bench_main.hpp"
#include "bench/instruction_count.hpp"
#include "bench/sfdisk_disks.hpp"
#include "platform/bios/bios_disk.hpp"
#include "tool/ipl/ipl_segment.hpp"

namespace kavrex::bench {
namespace {

constexpr const char* kProbeWord = "--probe";
constexpr int kProbeScans = 20;
constexpr std::uint8_t kFirstHardDisk = 0x80;

platform::DriveConfig chainDrive(const std::filesystem::path& image) {
  return oneHardDisk(image, platform::GeometryCounts{kChainCylinders, 255, 63});
}

void checkScan(tool::IplSegment& segment) {
  if (segment.scanDrive(kFirstHardDisk).records.size() != kChainLogicalDrives + 1) {
    throw std::runtime_error("the scan does not list the 26 tables");
  }
}

// The scans the host count covers: callgrind collects this function alone.
[[gnu::noinline]] void measuredScans(tool::IplSegment& segment) {
  for (int i = 0; i < kProbeScans; ++i) segment.scanDrive(kFirstHardDisk);
}

int probe(const std::filesystem::path& image) {
  platform::DriveMap drives(chainDrive(image), stderr);
  platform::BiosDisk disk(drives);
  tool::IplSegment segment(disk, stderr);
  checkScan(segment);  // warm: the segment and the disk's pages as a run has them
  measuredScans(segment);
  return EXIT_SUCCESS;
}

std::uint64_t emulatedInstructions(const std::filesystem::path& image) {
  platform::DriveMap drives(chainDrive(image), stderr);
  platform::BiosDisk disk(drives);
  // The search's budgets that are too small each say so: not worth a line.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> quiet(std::fopen("/dev/null", "w"), std::fclose);
  if (!quiet) throw std::runtime_error("cannot open /dev/null");
  tool::IplSegment segment(disk, quiet.get());
  checkScan(segment);
  return instructionCount([&](std::uint64_t budget) {
    segment.pc().setInstructionBudget(budget);
    return segment.scanDrive(kFirstHardDisk).returned;
  });
}

std::string ownPath() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) throw std::runtime_error("cannot find this program's own path");
  return std::string(path.data(), static_cast<std::size_t>(length));
}

// The "totals:" (or "summary:") line of a callgrind output file.
std::uint64_t collectedInstructions(const std::filesystem::path& output) {
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) {
    for (const char* key : {"totals: ", "summary: "}) {
      if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::string(key).size()));
    }
  }
  throw std::runtime_error("callgrind wrote no total");
}

// A name callgrind may compress: "(7) /usr/lib/..." names 7 and gives the
// name, "(7)" alone refers to it.
std::string compressedName(std::map<std::string, std::string>& names, const std::string& text) {
  if (text.empty() || text.front() != '(') return text;
  const std::size_t close = text.find(')');
  const std::string id = text.substr(0, close + 1);
  if (close + 2 < text.size()) names[id] = text.substr(close + 2);
  return names[id];
}

// The instructions the code of one library executed itself, without what
// it called: the cost lines of the functions under an ob= naming it, less
// the line after each calls=, which is the callee's inclusive cost.
std::uint64_t selfInstructionsOf(const std::filesystem::path& output, const std::string& library) {
  std::ifstream in(output);
  std::map<std::string, std::string> names;
  bool inLibrary = false;
  bool callCost = false;
  std::uint64_t total = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ob=", 0) == 0) {
      inLibrary = compressedName(names, line.substr(3)).find(library) != std::string::npos;
    } else if (line.rfind("cob=", 0) == 0) {
      compressedName(names, line.substr(4));
    } else if (line.rfind("calls=", 0) == 0) {
      callCost = true;
    } else if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line.front())) != 0 ||
                                 line.front() == '+' || line.front() == '-' || line.front() == '*')) {
      std::istringstream fields(line);
      std::string position;
      std::uint64_t cost = 0;
      if (!std::exchange(callCost, false) && inLibrary && fields >> position >> cost) total += cost;
    }
  }
  return total;
}

int measure() {
  const TempDir scratch;
  const auto image = scratch / "chain.img";
  partitionTableChain(scratch, image);
  const std::uint64_t emulated = emulatedInstructions(image);
  std::printf("scan of 26 table sectors: %llu emulated instructions\n",
              static_cast<unsigned long long>(emulated));
  if (std::system("command -v valgrind >/dev/null 2>&1") != 0) {
    std::printf("host instructions: valgrind not found, left out\n");
    return EXIT_SUCCESS;
  }
  const auto output = scratch / "callgrind.out";
  const std::string command = "valgrind --tool=callgrind --toggle-collect='*measuredScans*' --callgrind-out-file=" +
                              output.string() + " " + ownPath() + " " + kProbeWord + " " + image.string() +
                              " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("the run under callgrind failed");
  const std::uint64_t host = collectedInstructions(output) / kProbeScans;
  std::printf("host instructions a scan: %llu (callgrind, mean of %d scans)\n",
              static_cast<unsigned long long>(host), kProbeScans);
  // libx86emu's own share is what no change of the PC around it can take
  // away: the floor of the figure.
  const std::uint64_t library = selfInstructionsOf(output, "libx86emu") / kProbeScans;
  std::printf("host instructions per emulated instruction: %.0f (of which libx86emu itself: %.0f)\n",
              static_cast<double>(host) / static_cast<double>(emulated),
              static_cast<double>(library) / static_cast<double>(emulated));
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kavrex::bench

int main(int argc, char** argv) {
  using namespace kavrex::bench;
  return reportingFailures("bench_scan_cost", [&] {
    if (argc == 3 && std::string(argv[1]) == kProbeWord) return probe(argv[2]);
    if (argc != 1) throw std::runtime_error("usage: bench_scan_cost");
    return measure();
  });
}

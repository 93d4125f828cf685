/*
 * Builds the disks, the menu paths to the volumes on disks 2 to 4, and the install run over all
 * images. The LBA constants tie these together: the sfdisk scripts lay the partitions there, the
 * volumes are formatted there, and the routes expect the fixture to report them, so a new layout
 * must change all of these.
 */
#include "tests/support/four_disks.hpp"

#include <cstdio>

namespace kavrex::test {
namespace {

constexpr std::uint64_t kPrimaryLba = 2048;
constexpr std::uint64_t kPrimarySectors = 32768;
constexpr std::uint64_t kLogicalLba = 36864;  // 1 MiB behind its table at 34816
constexpr std::uint64_t kLogicalSectors = 16384;
constexpr int kDisks = 4;

const char* const kFirstScript =
    "label: dos\n"
    "1 : start=2048, size=32768, type=6, bootable\n";
// Entry 5 names no start, so sfdisk chooses it; kLogicalLba has to match that choice.
const char* const kOtherScript =
    "label: dos\n"
    "1 : start=2048, size=32768, type=6\n"
    "2 : start=34816, size=65536, type=5\n"
    "5 : size=16384, type=6\n";

// LBA 2048 on drive 81h gives "PBR lba=00000800 dl=81".
std::string reportOf(std::uint64_t lba, int drive) {
  char text[40];
  std::snprintf(text, sizeof text, "PBR lba=%08llX dl=%02X", static_cast<unsigned long long>(lba), drive);
  return text;
}

// The menu's selected entry: "* #25 06" is HDD#2's entry 5, type 06h.
std::string selectedSlot(int disk, int entry, const char* type) {
  return "* #" + std::to_string(disk) + std::to_string(entry) + " " + type;
}

}  // namespace

std::vector<DiskImage> makeFourDisks(const std::filesystem::path& folder) {
  std::vector<DiskImage> disks;
  disks.emplace_back(folder / "disk1.img", kFourDisksFirstSectors);
  partitionWithSfdisk(disks.back().path(), kFirstScript);
  formatFixtureVolume(disks.back(), kPrimaryLba, kPrimarySectors);
  for (int k = 2; k <= kDisks; ++k) {
    disks.emplace_back(folder / ("disk" + std::to_string(k) + ".img"), kFourDisksOtherSectors);
    partitionWithSfdisk(disks.back().path(), kOtherScript);
    formatFixtureVolume(disks.back(), kPrimaryLba, kPrimarySectors);
    formatFixtureVolume(disks.back(), kLogicalLba, kLogicalSectors);
  }
  return disks;
}

std::vector<FourDisksRoute> fourDisksRoutes() {
  std::vector<FourDisksRoute> routes;
  for (int disk = 2; disk <= kDisks; ++disk) {
    std::vector<MenuStep> toPrimary;
    // One step right per disk: disk 3 is reached through "* #21 06" and then "* #31 06".
    for (int column = 2; column <= disk; ++column) toPrimary.push_back({MenuMove::right, selectedSlot(column, 1, "06")});
    // BIOS hard disks count from 80h, so disk 2 is 81h.
    const int drive = 0x80 + disk - 1;
    routes.push_back({"Disk" + std::to_string(disk) + "Primary", toPrimary, reportOf(kPrimaryLba, drive)});
    // Continues from the primary down the same disk, past the extended entry and the two empty
    // ones, to entry 5.
    std::vector<MenuStep> toLogical = toPrimary;
    toLogical.push_back({MenuMove::down, selectedSlot(disk, 2, "05")});
    toLogical.push_back({MenuMove::down, selectedSlot(disk, 3, "00")});
    toLogical.push_back({MenuMove::down, selectedSlot(disk, 4, "00")});
    toLogical.push_back({MenuMove::down, selectedSlot(disk, 5, "06")});
    routes.push_back({"Disk" + std::to_string(disk) + "Logical", toLogical, reportOf(kLogicalLba, drive)});
  }
  return routes;
}

KavrexResult installOnFourDisks(const std::vector<DiskImage>& disks) {
  std::vector<std::string> args;
  for (const DiskImage& disk : disks) args.insert(args.end(), {"--hdd", disk.path().string()});
  args.push_back("inst");
  return runKavrex(args, "y\ny\n");
}

}  // namespace kavrex::test

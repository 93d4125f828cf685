#pragma once
// Four disks as a user's PC may hold them, for the same boots on SeaBIOS
// and on Bochs: HDD#1 of 6 GiB, where the C/H/S that sfdisk records (255
// heads) are the BIOS's, and HDD#2-4 of 64 MiB, where the BIOS reports 16
// heads and sfdisk's C/H/S miss. Each is partitioned by sfdisk; each
// volume is FAT16 by mkfs.fat with the fixture's boot code, which reports
// its hidden sectors and DL on port E9h. HDD#1 holds one active primary;
// HDD#2-4 each a primary and a logical volume. The sizes are whole
// cylinders of 16 heads x 63 sectors, as Bochs takes its images.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"

namespace kavrex::test {

inline constexpr std::uint64_t kFourDisksFirstSectors = 12483ull * 16 * 63;  // 6 GiB
inline constexpr std::uint64_t kFourDisksOtherSectors = 130ull * 16 * 63;    // 64 MiB

// Made in `folder` as disk1.img ... disk4.img.
std::vector<DiskImage> makeFourDisks(const std::filesystem::path& folder);

// Installs kavrex on all of them at once, as each is named by --hdd, saying
// yes to both questions.
KavrexResult installOnFourDisks(const std::vector<DiskImage>& disks);

// A move in the V2 menu, in words each harness turns into its own key names.
enum class MenuMove { right, down };

struct MenuStep {
  MenuMove move;
  std::string shows;  // the text on the screen once it has acted
};

// A partition of HDD#2-4 reached from the first selection (HDD#1's active
// entry) and started by Return.
struct FourDisksRoute {
  std::string name;
  std::vector<MenuStep> steps;
  std::string report;  // the start of the fixture's first line
};

std::vector<FourDisksRoute> fourDisksRoutes();

inline void PrintTo(const FourDisksRoute& route, std::ostream* out) { *out << route.name; }

}  // namespace kavrex::test

// Disks partitioned by sfdisk on a real BIOS (SeaBIOS under QEMU), the
// boot blocks installed by the real kavrex binary. HDD#1 is 64 MiB: sfdisk
// records C/H/S for 255 heads, SeaBIOS reports 16. HDD#2 is 12 GiB, where
// SeaBIOS reports the 255 heads sfdisk wrote for: a FAT16 volume with
// SYSLINUX, a logical FAT32 volume (both from mkfs.fat) and a partition
// beyond 8 GB. One table: the block, the keys in its menu, the hand-off.
//
// V2, installed with "int13h extension access" at "always" (as every fresh
// install writes it), starts every partition of both disks: by LBA, with
// DL and the boot sector's drive byte for its disk.
// V1 starts the partitions whose C/H/S agree; for those that do not, its
// install has named them, and Return brings nothing up.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "common/option_sector.hpp"
#include "common/v2_layout.hpp"
#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/block_install.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

constexpr std::uint64_t kMiB = 2048;  // sectors
constexpr auto kBootTimeout = 20s;
constexpr auto kKeyTimeout = 5s;
// Long enough for a boot sector that was started after all to report.
constexpr auto kQuietTime = 3s;
constexpr std::size_t kBootSector = 0x7C00;
constexpr std::size_t kFat32DriveOffset = 0x40;

// HDD#1: a FAT32-typed primary and a logical drive, both holding the
// fixture boot sector, which reports LBA, DL and bytes 24h/40h on port E9h.
// The lines of sfdisk scripts, each behind the image's path.
const std::vector<std::string> kFirstDisk = {
    "1 : start=2048, size=32768, type=c",
    "2 : start=34816, size=65536, type=5",
    "5 : size=16384, type=6",
};
// HDD#2: FAT16 with SYSLINUX (active), the extended partition with a FAT32
// logical drive, and a fixture partition at 9 GiB.
constexpr std::uint64_t kSyslinuxLba = 2048;
constexpr std::uint64_t kSyslinuxSectors = 64 * kMiB;
constexpr std::uint64_t kFat32Sectors = 64 * kMiB;
constexpr std::uint64_t kBeyond8GbLba = 9 * 1024 * kMiB;
const std::vector<std::string> kSecondDisk = {
    "1 : start=2048, size=131072, type=6, bootable",
    "2 : start=133120, size=262144, type=5",
    "3 : start=18874368, size=32768, type=6",
    "5 : size=131072, type=c",
};

void partition(const DiskImage& disk, const std::vector<std::string>& lines) {
  std::string script = "label: dos\n";
  for (const std::string& line : lines) script += disk.path().string() + line + "\n";
  test::partitionWithSfdisk(disk.path(), script);
}

using test::Block;

// One key in the menu and the text that shows it has acted.
struct Step {
  const char* key;
  const char* shows;
};

struct BootCase {
  const char* name;
  Block block;
  std::vector<Step> steps;  // Return follows
  // The hand-off: a line on port E9h, a text on the screen, or (both empty)
  // none at all.
  std::string debugLine;
  std::string screenText;
  int fat32DriveByte = -1;  // byte 40h of the boot sector in memory, if checked
};

void PrintTo(const BootCase& c, std::ostream* out) { *out << c.name; }

std::string hex8(std::uint64_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(value));
  return text;
}

// The start of partition `number` as sfdisk lists it.
std::uint64_t startOf(const DiskImage& disk, int number) {
  const std::regex line(disk.path().string() + std::to_string(number) + R"( : start=\s*(\d+))");
  std::smatch m;
  const std::string dump = test::sfdiskDump(disk.path());
  if (!std::regex_search(dump, m, line)) return 0;
  return std::stoull(m[1]);
}

class GeometryBootQemuTest : public ::testing::TestWithParam<BootCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)";
    partition(first_, kFirstDisk);
    first_.placeBootSector(startOf(first_, 1), test::fixturePbr(0x80, 0x80));
    first_.placeBootSector(startOf(first_, 5), test::fixturePbr(0x80, 0x80));
    partition(second_, kSecondDisk);
    test::formatFat(second_, kSyslinuxLba, kSyslinuxSectors, 16, 4);
    test::installSyslinux(second_, kSyslinuxLba);
    test::formatFat(second_, startOf(second_, 5), kFat32Sectors, 32, 1);
    second_.placeBootSector(kBeyond8GbLba, test::fixturePbr(0x80, 0x80));
  }

  // The real kavrex installs the block to HDD#1 and says what it checked.
  test::KavrexResult install(Block block) { return test::installBlock(block, first_, second_); }

  QemuOptions bothDisks() const {
    QemuOptions options;
    options.hardDisks = {first_.path(), second_.path()};
    return options;
  }

  test::TempDir dir_;
  DiskImage first_{dir_ / "first.img", 64 * kMiB};
  DiskImage second_{dir_ / "second.img", 12 * 1024 * kMiB};
};

TEST_P(GeometryBootQemuTest, TheBlockStartsWhatItCanReach) {
  const BootCase& c = GetParam();
  const test::KavrexResult installed = install(c.block);
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  // V1's install names HDD#1's entries; V2 writes "always" and needs no check.
  EXPECT_EQ(installed.out.find("   mbr entry 1 (0C): start C/H/S 0/32/33, LBA 2048 wants 2/0/33") != std::string::npos,
            c.block == Block::v1)
      << installed.out;
  if (c.block == Block::v2) {
    EXPECT_EQ(first_.readSector(1)[optionSectorOffset(v2::int13Extension)], 1);
  }

  QemuMachine machine(bothDisks());
  const std::string menuShows = c.block == Block::v2 ? test::kMenuBanner : "#24 00";
  ASSERT_TRUE(machine.waitForScreenText(menuShows, kBootTimeout)) << screenText(machine.screen());
  // One key at a time, each once the one before has acted.
  for (const Step& step : c.steps) {
    machine.sendKey(step.key);
    ASSERT_TRUE(machine.waitForScreenText(step.shows, kKeyTimeout)) << step.key << "\n" << screenText(machine.screen());
  }
  machine.sendKey("ret");

  if (!c.debugLine.empty()) {
    EXPECT_TRUE(machine.waitForDebugOutput(c.debugLine, kBootTimeout))
        << machine.debugOutput() << screenText(machine.screen());
  }
  if (!c.screenText.empty()) {
    EXPECT_TRUE(machine.waitForScreenText(c.screenText, kBootTimeout)) << screenText(machine.screen());
  }
  if (c.fat32DriveByte >= 0) {
    EXPECT_EQ(machine.memory(kBootSector + kFat32DriveOffset, 1).at(0), c.fat32DriveByte);
  }
  if (c.debugLine.empty() && c.screenText.empty()) {
    EXPECT_FALSE(machine.waitForDebugOutput("PBR", kQuietTime)) << machine.debugOutput();
    EXPECT_TRUE(machine.waitForScreenText("#24 00", kKeyTimeout)) << "the menu again\n" << screenText(machine.screen());
  }
}

// The fixture partitions' LBAs as sfdisk places them: HDD#1's logical drive
// 1 MiB behind its table at 34816, HDD#2's partition 3 at 9 GiB.
const std::string kFirstLogical = hex8(34816 + kMiB);
const std::string kBeyond8Gb = hex8(kBeyond8GbLba);

INSTANTIATE_TEST_SUITE_P(
    Boots, GeometryBootQemuTest,
    ::testing::Values(
        // Both blocks come up on the active partition, HDD#2's SYSLINUX.
        BootCase{"V2Primary", Block::v2, {{"left", "* #11 0C"}},
                 "PBR lba=00000800 dl=80 si=07BE ds=0000 b24=80 b40=80\r\n", "", -1},
        BootCase{"V2Logical",
                 Block::v2,
                 {{"left", "* #11 0C"}, {"down", "* #12 05"}, {"down", "* #13 00"}, {"down", "* #14 00"},
                  {"down", "* #15 06"}},
                 "PBR lba=" + kFirstLogical + " dl=80 si=07BE ds=0000 b24=80 b40=80\r\n",
                 "",
                 -1},
        BootCase{"V2SyslinuxOnDisk2", Block::v2, {}, "", "SYSLINUX", -1},
        BootCase{"V2LogicalFat32OnDisk2",
                 Block::v2,
                 {{"down", "* #22 05"}, {"down", "* #23 06"}, {"down", "* #24 00"}, {"down", "* #25 0C"}},
                 "",
                 "This is not a bootable disk",
                 0x81},
        BootCase{"V2Beyond8GbOnDisk2",
                 Block::v2,
                 {{"down", "* #22 05"}, {"down", "* #23 06"}},
                 "PBR lba=" + kBeyond8Gb + " dl=81 si=07BE ds=0000 b24=81 b40=80\r\n",
                 "",
                 -1},
        BootCase{"V1ChsAgreeOnDisk2", Block::v1, {}, "", "SYSLINUX", -1},
        BootCase{"V1ChsOff", Block::v1, {{"left", "* #11 0C"}}, "", "", -1}),
    [](const ::testing::TestParamInfo<BootCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace kavrex::qemu

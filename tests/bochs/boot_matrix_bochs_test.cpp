// The boot blocks on a second real BIOS, Bochs's own, for each way it
// translates a disk's geometry: the same disks, installed by the real
// kavrex binary with no answer beyond "ready" and "sure", started through
// the menu or the stage's fallback. What starts is a FAT volume made by
// mkfs.fat whose boot code is the fixture's: it reports on port E9h the
// hidden sectors mkfs.fat wrote and DL.
//
// HDD#1 is 6 GiB, partitioned by sfdisk (C/H/S for 255 heads): a primary
// volume (active), a logical one and a primary at 4 GiB. Bochs reports
// 255 heads for it under lba and its own choice, 128 under large, 240
// under rechs and 16 (the physical geometry) under none. HDD#2 is 64 MiB, partitioned by
// fdisk for 16 heads, the geometry Bochs reports for it under every
// translation but rechs (15 heads): a primary (active) and a logical volume.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "common/v2_layout.hpp"
#include "tests/bochs/harness/bochs_machine.hpp"
#include "tests/support/block_install.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::bochs {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

constexpr auto kBootTimeout = 30s;
constexpr auto kKeyTimeout = 15s;

constexpr std::uint64_t kFirstDiskSectors = 12483ull * kBochsCylinder;  // 6 GiB
constexpr std::uint64_t kSecondDiskSectors = 130ull * kBochsCylinder;   // 64 MiB
constexpr std::uint64_t kPrimaryLba = 2048;
constexpr std::uint64_t kPrimarySectors = 32768;
constexpr std::uint64_t kLogicalLba = 36864;  // 1 MiB behind its table at 34816
constexpr std::uint64_t kLogicalSectors = 16384;
constexpr std::uint64_t kAt4GibLba = 8388608;

const std::string kFirstDiskScript =
    "label: dos\n"
    "1 : start=2048, size=32768, type=6, bootable\n"
    "2 : start=34816, size=65536, type=5\n"
    "3 : start=8388608, size=32768, type=6\n"
    "5 : size=16384, type=6\n";
// fdisk's prompts: the primary (type 06h, active), the extended partition,
// the logical drive (type 06h).
const std::string kSecondDiskAnswers =
    "n\np\n1\n2048\n+16M\nt\n6\na\n"
    "n\ne\n2\n34816\n+32M\n"
    "n\nl\n\n+8M\nt\n5\n6\nw\n";

const std::string kV1Grid = "#24 00";
const std::string kFallbackMessage = "extraMBR sector read or checksum error,";

using test::Block;

// One key in the menu and the text that shows it has acted.
struct Step {
  const char* key;
  const char* shows;
};

struct Route {
  const char* name;
  Block block;
  bool damagedChecksum;     // the stage falls back to the active partition
  std::vector<Step> steps;  // then the boot key
  const char* bootKey;
  std::string report;  // the start of the fixture's first line
  std::vector<Translation> translations;
};

const std::vector<Translation> kEveryTranslation = {Translation::automatic, Translation::lba,
                                                    Translation::large, Translation::rechs,
                                                    Translation::none};
// The translations under which HDD#1's C/H/S (sfdisk's, for 255 heads)
// agree with the BIOS's on cylinder 0, where the first primary lies.
const std::vector<Translation> kFirstCylinderAgrees = {Translation::automatic, Translation::lba,
                                                      Translation::large, Translation::rechs};
// Those under which HDD#2's C/H/S (fdisk's, for 16 heads) agree: rechs
// gives it 15 heads.
const std::vector<Translation> kSecondDiskAgrees = {Translation::automatic, Translation::lba,
                                                   Translation::large, Translation::none};

std::string reportOf(std::uint64_t lba, int drive) {
  char text[40];
  std::snprintf(text, sizeof text, "PBR lba=%08llX dl=%02X", static_cast<unsigned long long>(lba), drive);
  return text;
}

const std::vector<Route> kRoutes = {
    {"V2Return", Block::v2, false, {}, "Enter", reportOf(kPrimaryLba, 0x80), kEveryTranslation},
    {"V2BAt4GiB", Block::v2, false, {{"Down", "* #12 05"}, {"Down", "* #13 06"}}, "b",
     reportOf(kAt4GibLba, 0x80), kEveryTranslation},
    {"V2Logical", Block::v2, false,
     {{"Down", "* #12 05"}, {"Down", "* #13 06"}, {"Down", "* #14 00"}, {"Down", "* #15 06"}}, "Enter",
     reportOf(kLogicalLba, 0x80), kEveryTranslation},
    {"V2Disk2", Block::v2, false, {{"Right", "*A#21 06"}}, "Enter", reportOf(kPrimaryLba, 0x81),
     kEveryTranslation},
    {"V2Disk2Logical", Block::v2, false,
     {{"Right", "*A#21 06"}, {"Down", "* #22 05"}, {"Down", "* #23 00"}, {"Down", "* #24 00"},
      {"Down", "* #25 06"}},
     "Enter", reportOf(kLogicalLba, 0x81), kEveryTranslation},
    {"V2Fallback", Block::v2, true, {}, "", reportOf(kPrimaryLba, 0x80), kEveryTranslation},
    // V1 reads by C/H/S alone: under none, 16 heads put LBA 2048 of HDD#1
    // on cylinder 2, not where its table says; under rechs HDD#2's 15
    // heads put it on head 2.
    {"V1Return", Block::v1, false, {}, "Enter", reportOf(kPrimaryLba, 0x80), kFirstCylinderAgrees},
    {"V1Disk2", Block::v1, false, {{"Right", "*A#21 06"}}, "Enter", reportOf(kPrimaryLba, 0x81),
     kSecondDiskAgrees},
};

struct BootCase {
  const Route* route;
  Translation translation;
};

void PrintTo(const BootCase& c, std::ostream* out) {
  *out << c.route->name << "/" << translationName(c.translation);
}

std::vector<BootCase> bootCases() {
  std::vector<BootCase> cases;
  for (const Route& route : kRoutes) {
    for (const Translation translation : route.translations) cases.push_back({&route, translation});
  }
  return cases;
}

class BootMatrixBochsTest : public ::testing::TestWithParam<BootCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bochsAvailable()) << "bochs is missing (scripts/setup.sh)";
    test::partitionWithSfdisk(first_.path(), kFirstDiskScript);
    test::formatFixtureVolume(first_, kPrimaryLba, kPrimarySectors);
    test::formatFixtureVolume(first_, kLogicalLba, kLogicalSectors);
    test::formatFixtureVolume(first_, kAt4GibLba, kPrimarySectors);
    test::partitionWithFdisk(second_.path(), kSecondDiskAnswers, kBochsHeads, kBochsSectorsPerTrack);
    test::formatFixtureVolume(second_, kPrimaryLba, kPrimarySectors);
    test::formatFixtureVolume(second_, kLogicalLba, kLogicalSectors);
  }

  test::KavrexResult install(Block block) { return test::installBlock(block, first_, second_); }

  // A byte the stage's sum sees, changed on the disk: the last checksummed
  // byte of the extraMBR sectors, which start at LBA 1.
  void damageChecksummedByte() {
    const std::uint32_t offset = v2::ChecksumEnd - 1 - v2::OptionSector;
    const std::uint64_t lba = 1 + offset / 512;
    std::vector<std::uint8_t> sector = first_.readSector(lba);
    sector[offset % 512] ^= 0x01;
    first_.writeSector(lba, sector);
  }

  test::TempDir dir_;
  DiskImage first_{dir_ / "first.img", kFirstDiskSectors};
  DiskImage second_{dir_ / "second.img", kSecondDiskSectors};
};

TEST_P(BootMatrixBochsTest, TheMenuStartsThePartition) {
  const Route& route = *GetParam().route;
  const test::KavrexResult installed = install(route.block);
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  if (route.damagedChecksum) damageChecksummedByte();

  BochsOptions options;
  for (const DiskImage* disk : {&first_, &second_}) options.hardDisks.push_back({disk->path(), GetParam().translation});
  BochsMachine machine(options);
  if (route.damagedChecksum) {
    ASSERT_TRUE(machine.waitForScreenText(kFallbackMessage, kBootTimeout)) << machine.screen();
  } else {
    const std::string& menu = route.block == Block::v2 ? test::kMenuBanner : kV1Grid;
    ASSERT_TRUE(machine.waitForScreenText(menu, kBootTimeout)) << machine.screen() << machine.biosLog();
  }
  for (const Step& step : route.steps) {
    machine.sendKey(step.key);
    ASSERT_TRUE(machine.waitForScreenText(step.shows, kKeyTimeout)) << step.key << "\n" << machine.screen();
  }
  if (route.bootKey[0] != '\0') machine.sendKey(route.bootKey);
  EXPECT_TRUE(machine.waitForDebugOutput(route.report, kBootTimeout))
      << machine.screen() << machine.debugOutput() << machine.biosLog();
}

INSTANTIATE_TEST_SUITE_P(Bochs, BootMatrixBochsTest, ::testing::ValuesIn(bootCases()),
                         [](const ::testing::TestParamInfo<BootCase>& c) {
                           return std::string(c.param.route->name) + "_" +
                                  std::string(translationName(c.param.translation));
                         });

}  // namespace
}  // namespace kavrex::bochs

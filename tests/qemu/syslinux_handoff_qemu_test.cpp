// The real SYSLINUX on volumes that do not know where they lie, started
// from the V2 menu on SeaBIOS: mkfs.fat --offset without -h leaves the
// hidden-sectors field 0, and syslinux --install --offset keeps it so. Its
// boot sector then takes the partition's start from the entry that DS:SI
// points to at the hand-off; a wrong one ends in "Boot error".
//
// HDD#1 is 6 GiB (sfdisk, C/H/S for 255 heads) with such a volume as its
// active primary; HDD#2 is 64 MiB (sfdisk) with one as a logical drive.
// Both disks come from the real tools, the block from the real kavrex
// binary with no answer beyond "ready" and "sure".

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/boot_sector.hpp"
#include "common/bytes.hpp"
#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

constexpr auto kBootTimeout = 20s;
constexpr auto kKeyTimeout = 5s;
constexpr std::uint64_t kMiB = 2048;  // sectors
constexpr std::uint64_t kPrimaryLba = 2048;
constexpr std::uint64_t kLogicalLba = 4096;  // 1 MiB behind its table at 2048
constexpr std::uint64_t kVolumeSectors = 48 * kMiB;

const std::string kFirstDiskScript =
    "label: dos\n"
    "1 : start=2048, size=98304, type=6, bootable\n";
const std::string kSecondDiskScript =
    "label: dos\n"
    "1 : start=2048, size=129024, type=5\n"
    "5 : size=98304, type=6\n";

// One key in the menu and the text that shows it has acted.
struct Step {
  const char* key;
  const char* shows;
};

struct HandoffCase {
  const char* name;
  std::vector<Step> steps;  // Return follows
};

void PrintTo(const HandoffCase& c, std::ostream* out) { *out << c.name; }

class SyslinuxHandoffQemuTest : public ::testing::TestWithParam<HandoffCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)";
    test::partitionWithSfdisk(first_.path(), kFirstDiskScript);
    syslinuxVolume(first_, kPrimaryLba);
    test::partitionWithSfdisk(second_.path(), kSecondDiskScript);
    syslinuxVolume(second_, kLogicalLba);
  }

  static void syslinuxVolume(DiskImage& disk, std::uint64_t lba) {
    test::formatFatWithHiddenSectors(disk, lba, kVolumeSectors, 16, 4, 0);
    test::installSyslinux(disk, lba);
    ASSERT_EQ(load32(disk.readSector(lba), kBootSectorHiddenSectorsOffset), 0u)
        << "the volume's boot sector should not know its start";
  }

  test::TempDir dir_;
  DiskImage first_{dir_ / "first.img", 6 * 1024 * kMiB};
  DiskImage second_{dir_ / "second.img", 64 * kMiB};
};

TEST_P(SyslinuxHandoffQemuTest, V2StartsSyslinux) {
  const test::KavrexResult installed =
      test::runKavrex({"--hdd", first_.path().string(), "--hdd", second_.path().string(), "inst"}, "y\ny\n");
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

  QemuOptions options;
  options.hardDisks = {first_.path(), second_.path()};
  QemuMachine machine(options);
  ASSERT_TRUE(machine.waitForScreenText(test::kMenuBanner, kBootTimeout)) << screenText(machine.screen());
  for (const Step& step : GetParam().steps) {
    machine.sendKey(step.key);
    ASSERT_TRUE(machine.waitForScreenText(step.shows, kKeyTimeout)) << step.key << "\n" << screenText(machine.screen());
  }
  machine.sendKey("ret");
  EXPECT_TRUE(machine.waitForScreenText("SYSLINUX", kBootTimeout)) << screenText(machine.screen());
}

INSTANTIATE_TEST_SUITE_P(
    HiddenSectorsZero, SyslinuxHandoffQemuTest,
    ::testing::Values(HandoffCase{"PrimaryOnDisk1", {}},
                      HandoffCase{"LogicalOnDisk2",
                                  {{"right", "* #21 05"},
                                   {"down", "* #22 00"},
                                   {"down", "* #23 00"},
                                   {"down", "* #24 00"},
                                   {"down", "* #25 06"}}}),
    [](const ::testing::TestParamInfo<HandoffCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace kavrex::qemu

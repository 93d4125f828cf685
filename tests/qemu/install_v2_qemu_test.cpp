// What the tool's V2 installs leave on a disk starts on a real BIOS (SeaBIOS
// under QEMU): inst onto a disk partitioned by sfdisk whose first partition
// is a FAT16 volume carrying SYSLINUX, whose menu starts SYSLINUX; a
// re-install that keeps an option changed on the disk; and fdinst onto a
// diskette that SeaBIOS boots from. Every install is made by the real
// kavrex binary.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/option_sector.hpp"
#include "common/v2_layout.hpp"
#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

// 6 GiB: at this size the C/H/S that sfdisk records (255 heads, 63 sectors)
// are the geometry SeaBIOS reports, so the boot code's CHS reads land.
constexpr std::uint64_t kDiskSectors = 6ull * 1024 * 1024 * 2;
constexpr std::uint64_t kVolumeLba = 2048;
constexpr std::uint64_t kVolumeSectors = 128 * 1024 * 2;  // 128 MiB
constexpr std::uint64_t kFloppySectors = 2880;
constexpr auto kBootTimeout = 20s;

using test::kMenuBanner;
const std::string kSyslinuxBanner = "SYSLINUX";
constexpr std::uint64_t kOptionSectorLba = 1;

class InstallV2QemuTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)"; }

  // The disk a user would bring: an sfdisk table, a FAT16 volume made by
  // mkfs.fat in partition 1, SYSLINUX installed in it.
  DiskImage syslinuxDisk() {
    DiskImage disk(dir_ / "hdd.img", kDiskSectors);
    test::partitionWithSfdisk(disk.path(), "label: dos\n" + std::to_string(kVolumeLba) + "," +
                                               std::to_string(kVolumeSectors) + ",6,*\n");
    test::formatFat(disk, kVolumeLba, kVolumeSectors, 16, 4);
    test::installSyslinux(disk, kVolumeLba);
    return disk;
  }

  static QemuOptions onDisk(const DiskImage& disk) {
    QemuOptions options;
    options.hardDisks.push_back(disk.path());
    return options;
  }

  test::TempDir dir_;
};

TEST_F(InstallV2QemuTest, InstalledDiskBootsToTheMenuAndReturnStartsSyslinux) {
  DiskImage disk = syslinuxDisk();
  const test::KavrexResult installed = test::runKavrex({"inst", "--hdd", disk.path().string()}, "y\ny\n");
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

  QemuMachine machine(onDisk(disk));
  ASSERT_TRUE(machine.waitForScreenText(kMenuBanner, kBootTimeout)) << screenText(machine.screen());
  machine.sendKey("ret");
  EXPECT_TRUE(machine.waitForScreenText(kSyslinuxBanner, kBootTimeout)) << screenText(machine.screen());
}

// An option changed on the disk (the menu shown only with Shift held) is
// kept by a re-install that says yes: the disk then starts SYSLINUX
// without a key. Saying no brings the default back, and the menu waits.
TEST_F(InstallV2QemuTest, ReinstallKeepsAnOptionChangedOnDisk) {
  struct Case {
    const char* keep;
    bool startsByItself;
  };
  const Case cases[] = {{"y", true}, {"n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    DiskImage disk = syslinuxDisk();
    ASSERT_EQ(test::runKavrex({"inst", "--hdd", disk.path().string()}, "y\ny\n").exitCode, 0);
    std::vector<std::uint8_t> options = disk.readSector(kOptionSectorLba);
    options[optionSectorOffset(v2::menuDisplay)] = 1;
    disk.writeSector(kOptionSectorLba, options);
    const test::KavrexResult reinstalled =
        test::runKavrex({"inst", "--hdd", disk.path().string()}, std::string("y\n") + c.keep + "\ny\n");
    ASSERT_EQ(reinstalled.exitCode, 0) << reinstalled.out << reinstalled.err;

    QemuMachine machine(onDisk(disk));
    if (c.startsByItself) {
      EXPECT_TRUE(machine.waitForScreenText(kSyslinuxBanner, kBootTimeout)) << screenText(machine.screen());
    } else {
      ASSERT_TRUE(machine.waitForScreenText(kMenuBanner, kBootTimeout)) << screenText(machine.screen());
      EXPECT_FALSE(machine.waitForScreenText(kSyslinuxBanner, 2s)) << "the menu waits for a key";
    }
  }
}

TEST_F(InstallV2QemuTest, DisketteBootsToTheMenu) {
  DiskImage disk = syslinuxDisk();
  DiskImage floppy(dir_ / "fd.img", kFloppySectors, test::ImageGeometry{.heads = 2, .sectorsPerTrack = 18});
  const test::KavrexResult installed =
      test::runKavrex({"fdinst", "--hdd", disk.path().string(), "--fd", floppy.path().string()}, "y\n");
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

  QemuOptions options;
  options.hardDisks.push_back(disk.path());
  options.floppy = floppy.path();
  options.bootFromFloppy = true;
  QemuMachine machine(options);
  EXPECT_TRUE(machine.waitForScreenText(kMenuBanner, kBootTimeout)) << screenText(machine.screen());
}

}  // namespace
}  // namespace kavrex::qemu

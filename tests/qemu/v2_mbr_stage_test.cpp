// The V2 MBR stage on a real BIOS (SeaBIOS under QEMU): a good install
// reaches the menu entry; a damaged extraMBR area falls back to the first
// partition with boot flag 80h on the hard disks, after the message and the
// wait, with DL and the drive-number patch seen by the fixture boot sector.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/v2_layout.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

constexpr std::uint32_t kPartitionLba = 2 * kQemuCylinder;  // 2016 = 7E0h
constexpr std::uint64_t kFloppySectors = 2880;  // 1.44 MB
constexpr auto kBootTimeout = 20s;
constexpr auto kFallbackTimeout = 20s;

using test::kMenuBanner;
const std::string kFallbackMessage = "extraMBR sector read or checksum error,";
const std::string kNotFound = "not found bootable partition";

class V2MbrStageQemuTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)"; }

  // A V2 install whose checksummed range has one byte changed after the stamp.
  static void installDamagedV2(DiskImage& disk, std::uint8_t iplDrive) {
    auto segment = test::preparedV2Segment(iplDrive);
    segment[v2::ChecksumEnd - 1] ^= 0x01;
    test::writeV2Install(disk, segment);
  }

  static QemuOptions onHardDisks(std::vector<std::filesystem::path> disks) {
    QemuOptions options;
    options.hardDisks = std::move(disks);
    return options;
  }

  static QemuOptions bootingFloppy(const DiskImage& floppy, const DiskImage& disk) {
    QemuOptions options = onHardDisks({disk.path()});
    options.floppy = floppy.path();
    options.bootFromFloppy = true;
    return options;
  }

  test::TempDir dir_;
};

TEST_F(V2MbrStageQemuTest, GoodInstallReachesTheMenuEntry) {
  DiskImage disk(dir_ / "disk.img", kQemuDiskSectors);
  disk.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = 8 * kQemuCylinder, .active = true});
  disk.placeBootSector(kPartitionLba, test::fixturePbr());
  test::installV2(disk, 0x80);
  QemuMachine machine(onHardDisks({disk.path()}));

  ASSERT_TRUE(machine.waitForScreenText(kMenuBanner, kBootTimeout)) << screenText(machine.screen()) << machine.log();
  EXPECT_EQ(machine.debugOutput(), "") << "no fallback, no partition boot";
}

TEST_F(V2MbrStageQemuTest, LoadsFromIplDriveWhateverDriveTheBiosBootedFrom) {
  // SeaBIOS starts the floppy (DL = 00h), whose sector 1 holds the stage
  // with iplDrive 80h and nothing behind it: the menu comes from disk 80h.
  DiskImage disk(dir_ / "disk.img", kQemuDiskSectors);
  test::installV2(disk, 0x80);
  DiskImage floppy(dir_ / "floppy.img", kFloppySectors, {.heads = 2, .sectorsPerTrack = 18});
  floppy.writeSector(0, disk.readSector(0));
  QemuMachine machine(bootingFloppy(floppy, disk));

  EXPECT_TRUE(machine.waitForScreenText(kMenuBanner, kBootTimeout)) << screenText(machine.screen()) << machine.log();
}

TEST_F(V2MbrStageQemuTest, ChangedByteFallsBackToTheActivePartitionOfTheSecondDisk) {
  // Disk 80h: the damaged install, an entry with boot flag 81h and one with
  // 00h, neither of which counts. Disk 81h: a type 06h partition whose boot
  // sector holds 80h at 24h; it must start with DL = 81h and 81h there.
  DiskImage first(dir_ / "first.img", kQemuDiskSectors);
  first.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = 4 * kQemuCylinder});
  first.placeBootSector(kPartitionLba, test::fixturePbr());
  {
    auto mbr = first.readSector(0);
    mbr[0x1BE] = 0x81;  // a boot flag that is not exactly 80h
    first.writeSector(0, mbr);
  }
  installDamagedV2(first, 0x80);
  DiskImage second(dir_ / "second.img", kQemuDiskSectors);
  second.setPrimary(1, {.type = 0x06, .startLba = 4 * kQemuCylinder, .sizeSectors = 4 * kQemuCylinder, .active = true});
  second.placeBootSector(4 * kQemuCylinder, test::fixturePbr(0x80, 0x80));
  QemuMachine machine(onHardDisks({first.path(), second.path()}));

  ASSERT_TRUE(machine.waitForScreenText(kFallbackMessage, kFallbackTimeout)) << screenText(machine.screen());
  const auto messageSeen = std::chrono::steady_clock::now();
  ASSERT_TRUE(machine.waitForDebugOutput("PBR entry=", kFallbackTimeout)) << machine.debugOutput();
  // The BIOS wait of 3,145,728 us lies between the message and the boot.
  EXPECT_GE(std::chrono::steady_clock::now() - messageSeen, 2s);
  EXPECT_TRUE(machine.waitForDebugOutput("PBR lba=00000FC0 dl=81 si=09CE ds=0000 b24=81 b40=80\r\n", 5s))
      << machine.debugOutput();
  EXPECT_EQ(screenText(machine.screen()).find(kMenuBanner), std::string::npos);
  auto rows = machine.screen();
  bool bootupLine = false;
  for (const auto& row : rows) bootupLine |= row.rfind("bootup default active partition...", 0) == 0;
  EXPECT_TRUE(bootupLine) << screenText(rows);
}

TEST_F(V2MbrStageQemuTest, UnreadableExtraMbrAreaFallsBack) {
  // Disk 80h ends after 8 sectors: the 13-sector read of the stage runs past
  // its end and fails on the real BIOS; its MBR has no active entry, so the
  // walk goes on to 81h.
  DiskImage full(dir_ / "full.img", kQemuDiskSectors);
  test::installV2(full, 0x80);
  DiskImage shortDisk(dir_ / "short.img", 8);
  for (std::uint64_t lba = 0; lba < 8; ++lba) shortDisk.writeSector(lba, full.readSector(lba));
  DiskImage second(dir_ / "second.img", kQemuDiskSectors);
  second.setPrimary(0, {.type = 0x07, .startLba = kPartitionLba, .sizeSectors = 4 * kQemuCylinder, .active = true});
  second.placeBootSector(kPartitionLba, test::fixturePbr(0x80, 0x80));
  QemuMachine machine(onHardDisks({shortDisk.path(), second.path()}));

  EXPECT_TRUE(machine.waitForDebugOutput("PBR lba=000007E0 dl=81 si=09BE ds=0000 b24=81 b40=80\r\n",
                                         kFallbackTimeout))
      << machine.debugOutput() << screenText(machine.screen());
  EXPECT_NE(screenText(machine.screen()).find(kFallbackMessage), std::string::npos);
}

TEST_F(V2MbrStageQemuTest, AStageOverZeroSectorsFallsBackAndReadsTheBootSectorByLba) {
  // An install cut after sector 1: the stage, and sectors 2-14 still zero
  // (whose checksum is the zero a blank iplChecksum holds). sfdisk recorded
  // C/H/S for 255 heads on this 64 MiB disk, SeaBIOS has 16: the active
  // partition's start C/H/S (head 32) address nothing, its LBA does.
  DiskImage disk(dir_ / "disk.img", 131072);
  test::partitionWithSfdisk(disk.path(), "label: dos\n2048,40960,6,*\n");
  disk.placeBootSector(2048, test::fixturePbr(0x80, 0x80));
  auto segment = test::preparedV2Segment(0x80);
  std::fill(segment.begin() + v2::OptionSector, segment.begin() + v2::ExtraSectorsEnd, 0);
  test::writeV2Install(disk, segment);
  QemuMachine machine(onHardDisks({disk.path()}));

  EXPECT_TRUE(machine.waitForDebugOutput("PBR lba=00000800 dl=80 si=09BE ds=0000 b24=80 b40=80\r\n",
                                         kFallbackTimeout))
      << machine.debugOutput() << screenText(machine.screen());
  EXPECT_NE(screenText(machine.screen()).find(kFallbackMessage), std::string::npos);
}

TEST_F(V2MbrStageQemuTest, NoActivePartitionAnywhereSwallowsKeys) {
  DiskImage disk(dir_ / "disk.img", kQemuDiskSectors);
  disk.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = 8 * kQemuCylinder});
  disk.placeBootSector(kPartitionLba, test::fixturePbr());
  installDamagedV2(disk, 0x80);
  QemuMachine machine(onHardDisks({disk.path()}));

  ASSERT_TRUE(machine.waitForScreenText(kNotFound, kFallbackTimeout)) << screenText(machine.screen());
  const auto before = machine.screen();
  machine.sendKey("ret");
  machine.sendKey("a");
  machine.sendKey("esc");
  EXPECT_FALSE(machine.waitForDebugOutput("PBR", 2s));
  EXPECT_EQ(machine.screen(), before) << "keys change nothing";
  EXPECT_TRUE(machine.running());
  const std::string screen = screenText(before);
  EXPECT_EQ(screen.find(kFallbackMessage), std::string::npos) << "the message needs an active partition";
}

TEST_F(V2MbrStageQemuTest, ActivePartitionWithoutBootSignatureIsNotStarted) {
  // The chosen partition's first sector is blank: the stage says it found
  // nothing bootable instead of jumping into zeros.
  DiskImage disk(dir_ / "disk.img", kQemuDiskSectors);
  disk.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = 8 * kQemuCylinder, .active = true});
  installDamagedV2(disk, 0x80);
  QemuMachine machine(onHardDisks({disk.path()}));

  ASSERT_TRUE(machine.waitForScreenText(kNotFound, kFallbackTimeout)) << screenText(machine.screen());
  const std::string screen = screenText(machine.screen());
  EXPECT_LT(screen.find(kFallbackMessage), screen.find(kNotFound)) << screen;
  machine.sendKey("ret");
  EXPECT_FALSE(machine.waitForScreenText(kMenuBanner, 1s));
  EXPECT_TRUE(machine.running());
}

TEST_F(V2MbrStageQemuTest, DamagedFloppyInstallSearchesTheHardDisks) {
  DiskImage floppy(dir_ / "floppy.img", kFloppySectors, {.heads = 2, .sectorsPerTrack = 18});
  installDamagedV2(floppy, 0x00);
  DiskImage disk(dir_ / "disk.img", kQemuDiskSectors);
  disk.setPrimary(2, {.type = 0x07, .startLba = kPartitionLba, .sizeSectors = 8 * kQemuCylinder, .active = true});
  disk.placeBootSector(kPartitionLba, test::fixturePbr(0x80, 0x80));
  QemuMachine machine(bootingFloppy(floppy, disk));

  EXPECT_TRUE(machine.waitForDebugOutput("PBR lba=000007E0 dl=80 si=09DE ds=0000 b24=80 b40=80\r\n",
                                         kFallbackTimeout))
      << machine.debugOutput() << screenText(machine.screen());
}

TEST_F(V2MbrStageQemuTest, GoodFloppyInstallLoadsFromTheFloppy) {
  DiskImage floppy(dir_ / "floppy.img", kFloppySectors, {.heads = 2, .sectorsPerTrack = 18});
  test::installV2(floppy, 0x00);
  DiskImage disk(dir_ / "disk.img", kQemuDiskSectors);
  disk.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = 8 * kQemuCylinder, .active = true});
  disk.placeBootSector(kPartitionLba, test::fixturePbr());
  QemuMachine machine(bootingFloppy(floppy, disk));

  EXPECT_TRUE(machine.waitForScreenText(kMenuBanner, kBootTimeout)) << screenText(machine.screen());
}

}  // namespace
}  // namespace kavrex::qemu

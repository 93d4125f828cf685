// bootPartition of the V2 block on a real BIOS (SeaBIOS under QEMU): a test
// block in place of the menu scans the disks and starts a partition of the
// second disk, which must find DL = 81h and, for its type, byte 24h patched:
// the fixture boot sector reports both, the boot code of a real mkfs.fat
// volume runs to its own text, and a real SYSLINUX volume shows its banner.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/boot_sector.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

constexpr std::uint32_t kPartitionLba = 2 * kQemuCylinder;  // 2016 = 7E0h
constexpr std::uint32_t kPartitionSectors = 14 * kQemuCylinder;
constexpr auto kBootTimeout = 20s;

class V2BootQemuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)";
    // Disk 80h holds the block; entry 2 of disk 81h's MBR (slot 1) is started.
    test::writeV2Install(first_, test::preparedV2SegmentBooting(0x80, 1, 1));
    second_.setPrimary(1, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors});
  }

  QemuOptions bothDisks() const {
    QemuOptions options;
    options.hardDisks = {first_.path(), second_.path()};
    return options;
  }

  test::TempDir dir_;
  DiskImage first_{dir_ / "first.img", kQemuDiskSectors};
  DiskImage second_{dir_ / "second.img", kQemuDiskSectors};
};

TEST_F(V2BootQemuTest, TheBootSectorFindsDl81hByte24hPatchedAndTheEntryInStandardFormAtDsSi) {
  // DS:SI = 0000:07BE: the entry as the table holds it (boot flag, C/H/S,
  // type 06h at byte 4) with its absolute start at byte 8, where a boot
  // sector that takes its partition's offset from DS:SI reads it.
  second_.placeBootSector(kPartitionLba, test::fixturePbr(0x80, 0x80));
  QemuMachine machine(bothDisks());

  EXPECT_TRUE(machine.waitForDebugOutput("PBR lba=000007E0 dl=81 si=07BE ds=0000 b24=81 b40=80\r\n"
                                         "PBR entry=00 00 01 02 06 0F 3F 0F E0 07 00 00 20 37 00 00\r\n",
                                         kBootTimeout))
      << machine.debugOutput() << screenText(machine.screen());
}

TEST_F(V2BootQemuTest, StartsTheBootCodeOfARealFat16Volume) {
  test::formatFat(second_, kPartitionLba, kPartitionSectors, 16);
  ASSERT_EQ(second_.readSector(kPartitionLba)[kBootSectorDosDriveOffset], 0x80);
  QemuMachine machine(bothDisks());

  EXPECT_TRUE(machine.waitForScreenText("This is not a bootable disk", kBootTimeout)) << screenText(machine.screen());
  EXPECT_EQ(machine.memory(0x7C00 + kBootSectorDosDriveOffset, 1).front(), 0x81);
  EXPECT_EQ(second_.readSector(kPartitionLba)[kBootSectorDosDriveOffset], 0x80) << "patched in memory only";
}

TEST_F(V2BootQemuTest, StartsARealSyslinuxVolume) {
  test::formatFat(second_, kPartitionLba, kPartitionSectors, 16);
  test::installSyslinux(second_, kPartitionLba);
  QemuMachine machine(bothDisks());

  EXPECT_TRUE(machine.waitForScreenText("SYSLINUX", kBootTimeout)) << screenText(machine.screen());
  EXPECT_TRUE(machine.waitForScreenText("boot:", kBootTimeout)) << screenText(machine.screen());
}

}  // namespace
}  // namespace kavrex::qemu

// The V2 menu's [M] on a real BIOS (SeaBIOS under QEMU): on a cell of disk 2
// it starts disk 2's own MBR, the fixture MBR that reports its DL, with DL =
// 81h; on disk 1 (the menu's own stage) it says "boot fail, bootable
// partition" and the menu goes on. With GRUB 2 in disk 2's MBR (a real
// grub-install), M on disk 2 reaches GRUB, which finds its /boot on disk 2
// and runs its grub.cfg. No sector of either disk changes.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/boot/v2_test_install.hpp"
#include "tests/qemu/v2_menu_qemu_fixture.hpp"
#include "tests/support/grub_disk.hpp"
#include "tests/support/menu_banner.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

std::vector<std::uint8_t> wholeImage(const DiskImage& disk) {
  return disk.readSectors(0, static_cast<std::uint32_t>(disk.sectors()));
}

class DiskMbrQemuTest : public V2MenuQemuFixture {
 protected:
  // Disk 80h: the V2 install. Disk 81h: one 06h partition (the cell M is
  // pressed on) with the fixture boot sector, and the fixture MBR.
  void SetUp() override {
    V2MenuQemuFixture::SetUp();
    if (HasFatalFailure()) return;
    first_.placeBootSector(2 * kQemuCylinder, test::fixturePbr(0x80, 0x80));
    test::installV2(first_, 0x80);
    second_.setPrimary(0, {.type = 0x06, .startLba = 2 * kQemuCylinder, .sizeSectors = 2 * kQemuCylinder});
    second_.placeBootSector(2 * kQemuCylinder, test::fixturePbr(0x80, 0x80));
    second_.installMbrCode(test::loadFixture("fixture_mbr"));
    firstBefore_ = wholeImage(first_);
    secondBefore_ = wholeImage(second_);
  }

  void expectNoSectorChanged() {
    EXPECT_EQ(wholeImage(first_), firstBefore_) << "disk 1 changed";
    EXPECT_EQ(wholeImage(second_), secondBefore_) << "disk 2 changed";
  }

  DiskImage second_{dir_ / "second.img", kQemuDiskSectors};
  std::vector<std::uint8_t> firstBefore_;
  std::vector<std::uint8_t> secondBefore_;
};

TEST_F(DiskMbrQemuTest, MOnADisk2CellStartsDisk2sMbrWithDl81h) {
  {
    QemuMachine machine(withHardDisks({&first_, &second_}));
    ASSERT_TRUE(machine.waitForScreenText("[O] boot option [M] disk MBR", kMenuTimeout)) << screenText(machine.screen());
    machine.sendKey("right");
    ASSERT_TRUE(machine.waitForScreenText("  * #21 06", 5s)) << screenText(machine.screen());
    machine.sendKey("m");
    EXPECT_TRUE(machine.waitForDebugOutput("fixture MBR dl=81\r\n", kMenuTimeout))
        << machine.debugOutput() << screenText(machine.screen());
    EXPECT_EQ(machine.debugOutput().find("PBR"), std::string::npos) << "no partition was started";
  }
  expectNoSectorChanged();
}

TEST_F(DiskMbrQemuTest, MOnDisk1SaysBootFailAndTheMenuGoesOn) {
  {
    QemuMachine machine(withHardDisks({&first_, &second_}));
    ASSERT_TRUE(machine.waitForScreenText("[O] boot option [M] disk MBR", kMenuTimeout)) << screenText(machine.screen());
    machine.sendKey("m");
    ASSERT_TRUE(machine.waitForScreenText("    boot fail, bootable partition", 5s)) << screenText(machine.screen());
    machine.sendKey("down");
    EXPECT_TRUE(machine.waitForScreenText("   * #12 07", 5s)) << screenText(machine.screen());
    EXPECT_NE(screenText(machine.screen()).find(test::kMenuBanner), std::string::npos) << screenText(machine.screen());
    EXPECT_EQ(machine.debugOutput(), "") << "nothing started";
  }
  expectNoSectorChanged();
}

TEST_F(DiskMbrQemuTest, MOnADisk2CellReachesGrubInDisk2sMbr) {
  constexpr std::uint64_t kGrubDiskSectors = 65536;
  constexpr std::uint64_t kGrubPartitionLba = 2048;
  DiskImage grubDisk(dir_ / "grub.img", kGrubDiskSectors);
  test::partitionWithSfdisk(grubDisk.path(), "label: dos\n2048,,83\n");
  std::string whyNot;
  const std::string grubCfg =
      "serial --unit=0 --speed=115200\n"
      "terminal_output serial\n"
      "echo \"grub on disk 2, root=$root\"\n";
  if (!test::installGrubInMbr(grubDisk.path(), kGrubPartitionLba, kGrubDiskSectors - kGrubPartitionLba, grubCfg,
                              dir_.path(), whyNot)) {
    GTEST_SKIP() << whyNot;
  }
  const std::vector<std::uint8_t> grubBefore = wholeImage(grubDisk);
  {
    QemuMachine machine(withHardDisks({&first_, &grubDisk}));
    ASSERT_TRUE(machine.waitForScreenText("[O] boot option [M] disk MBR", kMenuTimeout)) << screenText(machine.screen());
    machine.sendKey("right");
    ASSERT_TRUE(machine.waitForScreenText("  * #21 83", 5s)) << screenText(machine.screen());
    machine.sendKey("m");
    EXPECT_TRUE(machine.waitForSerialOutput("grub on disk 2, root=hd1,msdos1", kMenuTimeout))
        << machine.serialOutput() << screenText(machine.screen());
  }
  EXPECT_EQ(wholeImage(first_), firstBefore_) << "disk 1 changed";
  EXPECT_EQ(wholeImage(grubDisk), grubBefore) << "the GRUB disk changed";
}

}  // namespace
}  // namespace kavrex::qemu

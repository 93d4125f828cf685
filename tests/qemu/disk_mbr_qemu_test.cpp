// The V2 menu's [M] on a real BIOS (SeaBIOS under QEMU): on a cell of disk 2
// it starts disk 2's own MBR, the fixture MBR that reports its DL, with DL =
// 81h; on disk 1 (the menu's own stage) it says "boot fail, bootable
// partition" and the menu goes on. No sector of either disk changes.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/boot/v2_test_install.hpp"
#include "tests/qemu/v2_menu_qemu_fixture.hpp"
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

}  // namespace
}  // namespace kavrex::qemu

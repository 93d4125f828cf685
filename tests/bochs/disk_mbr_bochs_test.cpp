// The V2 menu's [M] on Bochs's BIOS, as on SeaBIOS
// (tests/qemu/disk_mbr_qemu_test.cpp): on a cell of disk 2 it starts disk
// 2's own MBR, the fixture MBR that reports its DL, with DL = 81h; on disk 1
// it says "boot fail, bootable partition" and the menu goes on. No sector
// of either disk changes.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/bochs/harness/bochs_machine.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::bochs {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

constexpr std::uint64_t kDiskSectors = 16 * kBochsCylinder;
constexpr std::uint32_t kPartitionLba = 2 * kBochsCylinder;
constexpr auto kBootTimeout = 30s;
constexpr auto kKeyTimeout = 15s;

std::vector<std::uint8_t> wholeImage(const DiskImage& disk) {
  return disk.readSectors(0, static_cast<std::uint32_t>(disk.sectors()));
}

class DiskMbrBochsTest : public ::testing::Test {
 protected:
  // Disk 80h: the V2 install over one 06h partition. Disk 81h: one 06h
  // partition (the cell M is pressed on) and the fixture MBR.
  void SetUp() override {
    ASSERT_TRUE(bochsAvailable()) << "bochs is missing (scripts/setup.sh)";
    for (DiskImage* disk : {&first_, &second_}) {
      disk->setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = 2 * kBochsCylinder, .active = true});
      disk->placeBootSector(kPartitionLba, test::fixturePbr(0x80, 0x80));
    }
    test::installV2(first_, 0x80);
    second_.installMbrCode(test::loadFixture("fixture_mbr"));
    firstBefore_ = wholeImage(first_);
    secondBefore_ = wholeImage(second_);
  }

  BochsOptions bothDisks() const { return {.hardDisks = {{first_.path()}, {second_.path()}}}; }

  void expectNoSectorChanged() {
    EXPECT_EQ(wholeImage(first_), firstBefore_) << "disk 1 changed";
    EXPECT_EQ(wholeImage(second_), secondBefore_) << "disk 2 changed";
  }

  test::TempDir dir_;
  DiskImage first_{dir_ / "first.img", kDiskSectors};
  DiskImage second_{dir_ / "second.img", kDiskSectors};
  std::vector<std::uint8_t> firstBefore_;
  std::vector<std::uint8_t> secondBefore_;
};

TEST_F(DiskMbrBochsTest, MOnADisk2CellStartsDisk2sMbrWithDl81h) {
  {
    BochsMachine machine(bothDisks());
    ASSERT_TRUE(machine.waitForScreenText("[O] boot option [M] disk MBR", kBootTimeout))
        << machine.screen() << machine.biosLog();
    machine.sendKey("Right");
    ASSERT_TRUE(machine.waitForScreenText("  *A#21 06", kKeyTimeout)) << machine.screen();
    machine.sendKey("m");
    EXPECT_TRUE(machine.waitForDebugOutput("fixture MBR dl=81", kBootTimeout))
        << machine.debugOutput() << machine.screen() << machine.biosLog();
    EXPECT_EQ(machine.debugOutput().find("PBR"), std::string::npos) << "no partition was started";
  }
  expectNoSectorChanged();
}

TEST_F(DiskMbrBochsTest, MOnDisk1SaysBootFailAndTheMenuGoesOn) {
  {
    BochsMachine machine(bothDisks());
    ASSERT_TRUE(machine.waitForScreenText("[O] boot option [M] disk MBR", kBootTimeout))
        << machine.screen() << machine.biosLog();
    machine.sendKey("m");
    ASSERT_TRUE(machine.waitForScreenText("boot fail, bootable partition", kKeyTimeout)) << machine.screen();
    machine.sendKey("Right");
    EXPECT_TRUE(machine.waitForScreenText("  *A#21 06", kKeyTimeout)) << machine.screen();
    EXPECT_NE(machine.screen().find(test::kMenuBanner), std::string::npos) << machine.screen();
    EXPECT_EQ(machine.debugOutput().find("MBR"), std::string::npos) << machine.debugOutput();
    EXPECT_EQ(machine.debugOutput().find("PBR"), std::string::npos) << machine.debugOutput();
  }
  expectNoSectorChanged();
}

}  // namespace
}  // namespace kavrex::bochs

// The V2 menu on a real BIOS (SeaBIOS under QEMU), the block installed as
// the tool prepares it: the grid and the banner, the auto boot after its
// countdown, a key that stops the countdown and acts, the Shift key option,
// Return on a logical partition of the second disk, Return on a partition
// that cannot start and Return and B on an empty entry (nothing written),
// a reboot that keeps what [W] wrote and boots the partition chosen last,
// the key E, and the ID editor of an auto-boot selection that lies below
// the window.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "common/option_sector.hpp"
#include "common/partition_entry.hpp"
#include "common/v2_layout.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/qemu/v2_menu_qemu_fixture.hpp"
#include "tests/support/menu_banner.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

using test::kMenuBanner;

// The BIOS data area's cursor of video page 0: column, then row.
constexpr std::uint32_t kBiosCursorPage0 = 0x450;

class V2MenuQemuTest : public V2MenuQemuFixture {
 protected:
  // Disk 80h: 06h (active) and 07h. Disk 81h: 06h and an extended partition
  // with two logical 06h partitions. Every partition holds the fixture boot
  // sector with 80h at bytes 24h and 40h.
  void SetUp() override {
    V2MenuQemuFixture::SetUp();
    if (HasFatalFailure()) return;
    second_.setPrimary(0, {.type = 0x06, .startLba = 2 * kQemuCylinder, .sizeSectors = 2 * kQemuCylinder});
    const std::vector<test::LogicalSpec> logicals(2, {.type = 0x06, .sizeSectors = kQemuCylinder});
    logicals_ = second_.setExtended(1, {.startLba = 4 * kQemuCylinder, .sizeSectors = 2 * (kQemuCylinder + 63)}, logicals);
    for (std::uint32_t c : {2, 4}) first_.placeBootSector(c * kQemuCylinder, test::fixturePbr(0x80, 0x80));
    second_.placeBootSector(2 * kQemuCylinder, test::fixturePbr(0x80, 0x80));
    for (const test::LogicalPlacement& placed : logicals_) second_.placeBootSector(placed.startLba, test::fixturePbr(0x80, 0x80));
  }

  void install() { test::writeV2Install(first_, segment_); }

  QemuOptions bothDisks() const { return withHardDisks({&first_, &second_}); }

  std::uint8_t typeOnDisk(const DiskImage& disk, std::uint64_t tableLba, std::size_t index) const {
    return loadPartitionEntry(disk.readSector(tableLba), index).type;
  }

  // Both disks whole, to show after a run that it wrote nothing.
  struct BothImages {
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;
  };
  BothImages bothImages() const {
    return {first_.readSectors(0, kQemuDiskSectors), second_.readSectors(0, kQemuDiskSectors)};
  }
  void expectNothingWritten(const BothImages& before) const {
    EXPECT_TRUE(first_.readSectors(0, kQemuDiskSectors) == before.first) << "disk 80h was written";
    EXPECT_TRUE(second_.readSectors(0, kQemuDiskSectors) == before.second) << "disk 81h was written";
  }

  DiskImage second_{dir_ / "second.img", kQemuDiskSectors};
  std::vector<test::LogicalPlacement> logicals_;
  std::vector<std::uint8_t> segment_ = test::preparedV2Segment(0x80);
};

TEST_F(V2MenuQemuTest, TheGridAndTheBannerAppear) {
  install();
  QemuMachine machine(bothDisks());

  ASSERT_TRUE(machine.waitForScreenText(kMenuBanner, kMenuTimeout)) << screenText(machine.screen());
  ASSERT_TRUE(machine.waitForScreenText("[H] hide id pair [O] boot option", 5s)) << screenText(machine.screen());
  EXPECT_TRUE(machine.waitForScreenText("      type= 06 FAT>=32M", 5s)) << screenText(machine.screen());
  const auto rows = machine.screen();
  EXPECT_EQ(rows[2].substr(0, 21), "   *A#11 06    #21 06");
  EXPECT_EQ(rows[3].substr(0, 21), "     #12 07    #22 05");
  EXPECT_EQ(rows[6].substr(0, 21), "               #25 06");
  EXPECT_EQ(machine.debugOutput(), "") << "nothing booted";
}

// The information block is blanked before it is drawn: from a logical
// partition with a long type line to the empty entry above it, rows 15 and
// 16 hold only the empty entry's text and blanks.
TEST_F(V2MenuQemuTest, TheInformationBlockOfAnEmptyEntryKeepsNothingOfTheLongerOneBefore) {
  std::vector<std::uint8_t> ebr = second_.readSector(logicals_[0].tableLba);
  ebr[0x1BE + 4] = 0x1C;  // "[ext] hide:FAT32ext(LBA)"
  second_.writeSector(logicals_[0].tableLba, ebr);
  install();
  QemuMachine machine(bothDisks());
  ASSERT_TRUE(machine.waitForScreenText(kMenuBanner, kMenuTimeout)) << screenText(machine.screen());
  const std::vector<std::pair<const char*, const char*>> steps = {{"right", "* #21 06"}, {"down", "* #22 05"},
                                                                  {"down", "* #23 00"}, {"down", "* #24 00"},
                                                                  {"down", "type= 1C [ext] hide:FAT32ext(LBA)"},
                                                                  {"up", "* #24 00"}};
  for (const auto& [key, shown] : steps) {
    machine.sendKey(key);
    ASSERT_TRUE(machine.waitForScreenText(shown, 5s)) << key << "\n" << screenText(machine.screen());
  }
  ASSERT_TRUE(machine.waitForScreenText("      type= 00  ", 5s)) << screenText(machine.screen());
  const auto rows = machine.screen();
  EXPECT_EQ(rows[15], "      type= 00" + std::string(66, ' '));
  EXPECT_EQ(rows[16], "      area= c/h/s:0/0/0-0/0/0 Mega:    0-    0(size    0)" + std::string(23, ' '));
}

TEST_F(V2MenuQemuTest, AutoBootAfterTheCountdownStartsTheActivePartition) {
  segment_[v2::autoBootSeconds] = 2;
  install();
  QemuMachine machine(bothDisks());

  ASSERT_TRUE(machine.waitForScreenText("auto boot to 2 sec.", kMenuTimeout)) << screenText(machine.screen());
  const auto countdownSeen = std::chrono::steady_clock::now();
  ASSERT_TRUE(machine.waitForDebugOutput("PBR lba=000007E0 dl=80 si=07BE ds=0000 b24=80 b40=80\r\n", kMenuTimeout))
      << machine.debugOutput() << screenText(machine.screen());
  EXPECT_GE(std::chrono::steady_clock::now() - countdownSeen, 1500ms);
}

TEST_F(V2MenuQemuTest, AKeyDuringTheCountdownStopsItAndActs) {
  segment_[v2::autoBootSeconds] = 10;
  install();
  QemuMachine machine(bothDisks());

  ASSERT_TRUE(machine.waitForScreenText("auto boot to", kMenuTimeout)) << screenText(machine.screen());
  machine.sendKey("down");
  EXPECT_TRUE(machine.waitForScreenText("   * #12 07", 5s)) << screenText(machine.screen());
  EXPECT_TRUE(machine.waitForScreenText("key: [A] change active", 5s)) << screenText(machine.screen());
  EXPECT_FALSE(machine.waitForDebugOutput("PBR", 2s)) << "the countdown stopped";
}

TEST_F(V2MenuQemuTest, WithTheShiftKeyOptionItBootsAtOnceUnlessShiftIsHeld) {
  segment_[v2::menuDisplay] = 1;
  install();
  {
    QemuMachine machine(bothDisks());
    ASSERT_TRUE(machine.waitForDebugOutput("PBR lba=000007E0 dl=80", kMenuTimeout)) << machine.debugOutput();
    EXPECT_EQ(screenText(machine.screen()).find(kMenuBanner), std::string::npos);
  }
  // Shift held from power-on: pressed during SeaBIOS's boot-menu pause and
  // pressed again while it lasts, as a held key repeats.
  QemuOptions pausing = bothDisks();
  pausing.bootMenuPause = 1500ms;
  QemuMachine machine(pausing);
  const auto until = std::chrono::steady_clock::now() + kMenuTimeout;
  bool shown = false;
  while (!shown && std::chrono::steady_clock::now() < until && machine.debugOutput().empty()) {
    machine.holdShift(true);
    shown = machine.waitForScreenText(kMenuBanner, 30ms);
  }
  EXPECT_TRUE(shown) << screenText(machine.screen());
  EXPECT_EQ(machine.debugOutput(), "");
}

TEST_F(V2MenuQemuTest, ReturnOnALogicalPartitionOfDisk2HidesWritesAndBootsItWithDl81h) {
  install();
  {
    QemuMachine machine(bothDisks());
    ASSERT_TRUE(machine.waitForScreenText(kMenuBanner, kMenuTimeout)) << screenText(machine.screen());
    // One key at a time, each once the one before has acted: a burst can
    // outrun the keyboard controller's queue on a loaded host.
    const std::vector<std::pair<const char*, const char*>> steps = {
        {"right", "* #21 06"}, {"down", "* #22 05"}, {"down", "* #23 00"}, {"down", "* #24 00"}, {"down", "* #25 06"}};
    for (const auto& [key, selected] : steps) {
      machine.sendKey(key);
      ASSERT_TRUE(machine.waitForScreenText(selected, 5s)) << key << "\n" << screenText(machine.screen());
    }
    machine.sendKey("ret");
    EXPECT_TRUE(machine.waitForDebugOutput("PBR lba=00000FFF dl=81 si=07BE ds=0000 b24=81 b40=80\r\n", kMenuTimeout))
        << machine.debugOutput() << screenText(machine.screen());
  }
  EXPECT_EQ(typeOnDisk(first_, 0, 0), 0x16) << "the other primary entries hidden";
  EXPECT_EQ(typeOnDisk(first_, 0, 1), 0x17);
  EXPECT_EQ(typeOnDisk(second_, 0, 0), 0x16);
  EXPECT_EQ(loadPartitionEntry(second_.readSector(logicals_[0].tableLba), 0).bootFlag, 0x80);
  EXPECT_EQ(loadPartitionEntry(first_.readSector(0), 0).bootFlag, 0x80) << "the one-active rule";
}

// Return on a partition whose boot sector lacks 55h AAh: the start fails
// before anything is written, so both disks stay as they were, byte for
// byte (the other partitions are not left hidden).
TEST_F(V2MenuQemuTest, ReturnOnAPartitionWithoutTheSignatureWritesNothing) {
  install();
  first_.placeBootSector(4 * kQemuCylinder, std::vector<std::uint8_t>(512, 0));
  const BothImages before = bothImages();
  {
    QemuMachine machine(bothDisks());
    ASSERT_TRUE(machine.waitForScreenText(kMenuBanner, kMenuTimeout)) << screenText(machine.screen());
    machine.sendKey("down");
    ASSERT_TRUE(machine.waitForScreenText("* #12 07", 5s)) << screenText(machine.screen());
    machine.sendKey("ret");
    EXPECT_TRUE(machine.waitForScreenText("boot fail, bootable partition", kMenuTimeout))
        << screenText(machine.screen());
  }
  expectNothingWritten(before);
}

// Return and B on disk 1's empty entry 3: SeaBIOS offers the extensions, so
// the entry's start 0 would be read by LBA as the MBR, whose 55h AAh passes
// a boot sector check. Both keys are refused with "boot fail, bootable
// partition" and the menu goes on taking keys; both disks stay as they
// were, byte for byte, and nothing is started.
TEST_F(V2MenuQemuTest, ReturnAndBOnAnEmptyEntryAreRefusedAndWriteNothing) {
  install();
  const BothImages before = bothImages();
  {
    QemuMachine machine(bothDisks());
    ASSERT_TRUE(machine.waitForScreenText(kMenuBanner, kMenuTimeout)) << screenText(machine.screen());
    machine.sendKey("down");
    ASSERT_TRUE(machine.waitForScreenText("* #12 07", 5s)) << screenText(machine.screen());
    machine.sendKey("down");
    ASSERT_TRUE(machine.waitForScreenText("* #13 00", 5s)) << screenText(machine.screen());
    for (const char* key : {"ret", "b"}) {
      SCOPED_TRACE(key);
      machine.sendKey(key);
      ASSERT_TRUE(machine.waitForScreenText("    boot fail, bootable partition", kMenuTimeout))
          << screenText(machine.screen());
      // The next key clears the status line and moves: the menu still runs.
      machine.sendKey("up");
      ASSERT_TRUE(machine.waitForScreenText("* #12 07", 5s)) << screenText(machine.screen());
      const auto rows = machine.screen();
      EXPECT_EQ(rows[17].find("boot fail"), std::string::npos) << screenText(rows);
      EXPECT_EQ(rows[2].substr(0, 21), "    A#11 06    #21 06") << "the entries as they were";
      machine.sendKey("down");
      ASSERT_TRUE(machine.waitForScreenText("* #13 00", 5s)) << screenText(machine.screen());
    }
    EXPECT_EQ(machine.debugOutput(), "") << "nothing started";
  }
  expectNothingWritten(before);
}

TEST_F(V2MenuQemuTest, AfterWriteARebootKeepsTheChangesAndBootsThePartitionChosenLast) {
  segment_[v2::autoBootChoice] = 1;  // "previous '*' partition"
  segment_[v2::autoBootSeconds] = 3;
  install();
  {
    QemuMachine machine(bothDisks());
    ASSERT_TRUE(machine.waitForScreenText("auto boot to", kMenuTimeout)) << screenText(machine.screen());
    // Entry 2 hidden (07h to 17h), written, then the selection moved on:
    // the key after W acts only once the write is done. One key at a time,
    // each once the one before has acted.
    machine.sendKey("down");
    ASSERT_TRUE(machine.waitForScreenText("   * #12 07", 5s)) << screenText(machine.screen());
    machine.sendKey("a");
    ASSERT_TRUE(machine.waitForScreenText("   * #12 17", 5s)) << screenText(machine.screen());
    machine.sendKey("w");
    machine.sendKey("right");
    ASSERT_TRUE(machine.waitForScreenText("* #22 05", 10s)) << screenText(machine.screen());
  }
  EXPECT_EQ(typeOnDisk(first_, 0, 1), 0x17);
  EXPECT_EQ(first_.readSector(1)[optionSectorOffset(v2::prevIndex)], 2) << "the option sector saved";

  QemuMachine machine(bothDisks());
  EXPECT_TRUE(machine.waitForScreenText("#12 17", kMenuTimeout)) << screenText(machine.screen());
  EXPECT_TRUE(machine.waitForDebugOutput("PBR lba=00000FC0 dl=80", kMenuTimeout))
      << machine.debugOutput() << screenText(machine.screen());
}

TEST_F(V2MenuQemuTest, TheKeyERescansAndDropsUnwrittenChanges) {
  install();
  QemuMachine machine(bothDisks());
  ASSERT_TRUE(machine.waitForScreenText(kMenuBanner, kMenuTimeout)) << screenText(machine.screen());

  machine.sendKey("a");
  ASSERT_TRUE(machine.waitForScreenText("   * #11 16", 5s)) << screenText(machine.screen());
  machine.sendKey("e");
  EXPECT_TRUE(machine.waitForScreenText("   *A#11 06", 5s)) << screenText(machine.screen());
  EXPECT_EQ(typeOnDisk(first_, 0, 0), 0x06);
}

// Disk 82h: 06h and an extended partition with eight logical 07h
// partitions, entries 5-12; the previous partition, entry 12, lies below
// the window of entries 1-8. [I] moves the window to it and edits its ID
// in its cell at row 9, column 23, where the BIOS cursor then stands on
// the low digit.
TEST_F(V2MenuQemuTest, TheIdEditorOpensInTheCellOfASelectionBelowTheWindow) {
  DiskImage third(dir_ / "third.img", kQemuDiskSectors);
  third.setPrimary(0, {.type = 0x06, .startLba = 2 * kQemuCylinder, .sizeSectors = 2 * kQemuCylinder});
  const std::vector<test::LogicalSpec> logicals(8, {.type = 0x07, .sizeSectors = kQemuCylinder});
  third.setExtended(1, {.startLba = 4 * kQemuCylinder, .sizeSectors = 8 * (kQemuCylinder + 63)}, logicals);
  segment_[v2::autoBootChoice] = 1;  // "previous '*' partition"
  segment_[v2::prevDrive] = 0x82;
  segment_[v2::prevIndex] = 12;
  install();
  QemuMachine machine(withHardDisks({&first_, &second_, &third}));
  ASSERT_TRUE(machine.waitForScreenText("[H] hide id pair [O] boot option", kMenuTimeout)) << screenText(machine.screen());

  machine.sendKey("i");
  ASSERT_TRUE(machine.waitForScreenText("[ESC] cancel input", 5s)) << screenText(machine.screen());
  machine.sendKey("1");
  ASSERT_TRUE(machine.waitForScreenText("* #3C 17", 5s)) << screenText(machine.screen());
  const auto rows = machine.screen();
  EXPECT_EQ(rows[9].substr(0, 31), std::string(23, ' ') + "* #3C 17");
  EXPECT_EQ(rows[13].substr(0, 31), "        [ESC] cancel input     ");
  EXPECT_EQ(machine.memory(kBiosCursorPage0, 2), (std::vector<std::uint8_t>{30, 9})) << "on the low digit";
}

}  // namespace
}  // namespace kavrex::qemu

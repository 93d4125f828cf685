// The V2 boot menu on the in-process PC, powered on from disk images: the
// grid and its window, the auto boot and the countdown, every key of the key
// loop and the ID editor, and the write sequence with the one-active rule,
// the last-booted partition and the option save, compared on the screen, in
// memory and in the image bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bios_console_calls.hpp"
#include "common/bios_disk_calls.hpp"
#include "common/bytes.hpp"
#include "common/partition_entry.hpp"
#include "common/option_sector.hpp"
#include "common/v2_layout.hpp"
#include "tests/boot/ipl_test_machine.hpp"
#include "tests/boot/v2_menu_machine.hpp"
#include "tests/support/menu_banner.hpp"

namespace kavrex::test {
namespace {

using platform::RunResult;
using platform::StopReason;

constexpr std::uint32_t kCylinder = 16 * 63;
const std::string kKeyHelp = "    key: [A] change active [a] change 'A' [B] boot [I] edit id";

class V2Menu : public ::testing::Test {
 protected:
  // Disk 80h: 06h (active), 07h, 0Bh and an empty entry. Disk 81h: 83h,
  // 16h, an empty entry and an extended partition with six logical 07h
  // partitions: ten listed entries. Every partition holds the fixture boot
  // sector, which reports where it was started.
  void standardDisks() {
    DiskImage& first = menu_.addDisk();
    first.setPrimary(0, {.type = 0x06, .startLba = 2 * kCylinder, .sizeSectors = 2 * kCylinder, .active = true});
    first.setPrimary(1, {.type = 0x07, .startLba = 4 * kCylinder, .sizeSectors = 2 * kCylinder});
    first.setPrimary(2, {.type = 0x0B, .startLba = 6 * kCylinder, .sizeSectors = 2 * kCylinder});
    for (std::uint32_t c : {2, 4, 6}) first.placeBootSector(c * kCylinder, fixturePbr());
    DiskImage& second = menu_.addDisk();
    second.setPrimary(0, {.type = 0x83, .startLba = 2 * kCylinder, .sizeSectors = 2 * kCylinder});
    second.setPrimary(1, {.type = 0x16, .startLba = 4 * kCylinder, .sizeSectors = 2 * kCylinder});
    const std::vector<LogicalSpec> logicals(6, {.type = 0x07, .sizeSectors = kCylinder});
    logicals_ = second.setExtended(3, {.startLba = 8 * kCylinder, .sizeSectors = 6 * (kCylinder + 63)}, logicals);
    for (const LogicalPlacement& placed : logicals_) second.placeBootSector(placed.startLba, fixturePbr());
    for (std::uint32_t c : {2, 4}) second.placeBootSector(c * kCylinder, fixturePbr());
  }

  PartitionEntry entryOnDisk(std::size_t disk, std::uint64_t tableLba, std::size_t index) {
    return loadPartitionEntry(menu_.disk(disk).readSector(tableLba), index);
  }
  std::pair<int, int> selection() { return {menu_.byteAt(v2::selDisk), menu_.byteAt(v2::selIndex)}; }
  // The entry byte at `offset` of entry `index` of slot `slot` in memory.
  std::uint8_t slotEntryByte(std::size_t slot, std::size_t index, std::size_t offset) {
    return menu_.byteAt(static_cast<std::uint16_t>(v2::SlotList + slot * 528 + 16 + 0x1BE + 16 * index + offset));
  }
  std::uint8_t slotKind(std::size_t slot) { return menu_.byteAt(static_cast<std::uint16_t>(v2::SlotList + slot * 528)); }

  TempDir dir_;
  V2MenuMachine menu_{dir_};
  std::vector<LogicalPlacement> logicals_;
};

TEST_F(V2Menu, TheGridShowsEveryDiskWithItsBannerHelpAndInformation) {
  standardDisks();

  const RunResult result = menu_.powerOn();

  ASSERT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_EQ(menu_.pc().video().text(),
            kMenuBannerRow + "\n"
            "\n"
            "   *A#11 06    #21 83\n"
            "     #12 07    #22 16\n"
            "     #13 0B    #23 00\n"
            "     #14 00    #24 05\n"
            "               #25 07\n"
            "               #26 07\n"
            "               #27 07\n"
            "               #28 07\n"
            "               vvv vv\n" +
                kKeyHelp +
                "\n"
                "        [Return] active and boot [W] write table\n"
                "        [H] hide id pair [O] boot option [M] disk MBR\n"
                "    information:\n"
                "      type= 06 FAT>=32M\n"
                "      area= c/h/s:2/0/1-3/15/63 Mega:    0-    1(size    0)");
  EXPECT_FALSE(menu_.pc().video().cursorVisible());
  EXPECT_EQ(menu_.writes(), 0u);
}

struct MoveCase {
  const char* name;
  std::vector<std::string> keys;
  int disk;
  int index;
};

TEST_F(V2Menu, ArrowKeysMoveTheSelectionAndStopAtTheEdges) {
  const std::vector<MoveCase> cases = {
      {"up at the first entry", {"up"}, 1, 1},
      {"down to the last entry and past it", {"down", "down", "down", "down"}, 1, 4},
      {"up again", {"down", "down", "up"}, 1, 2},
      {"left on the first disk", {"left"}, 1, 1},
      {"right, then past the last disk", {"down", "right", "right"}, 2, 2},
      {"left from entry 7 of disk 2 to disk 1's last", {"right", "down", "down", "down", "down", "down", "down", "left"}, 1, 4},
      {"down past entry 10", {"right", "down", "down", "down", "down", "down", "down", "down", "down", "down", "down"}, 2, 10},
  };
  standardDisks();
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    menu_.powerOn(c.keys);
    EXPECT_EQ(selection(), std::make_pair(c.disk, c.index));
    EXPECT_EQ(menu_.writes(), 0u);
  }
}

TEST_F(V2Menu, TheWindowScrollsToTheSelectionAndMarksWhatLiesBeyond) {
  standardDisks();
  // Entry 10 of disk 2: the window shows entries 3-10, nothing below.
  menu_.powerOn({"right", "down", "down", "down", "down", "down", "down", "down", "down", "down"});
  EXPECT_EQ(menu_.row(2), "     #13 0B    #23 00");
  EXPECT_EQ(menu_.row(9), "             * #2A 07");
  EXPECT_EQ(menu_.row(10), "");
  EXPECT_EQ(menu_.byteAt(v2::scrollRow), 2);
}

TEST_F(V2Menu, SevenDisksShowMoreDisksMarksUntilTheSelectionGoesThere) {
  for (int k = 0; k < 7; ++k) {
    DiskImage& disk = menu_.addDisk();
    disk.setPrimary(0, {.type = 0x06, .startLba = 2 * kCylinder, .sizeSectors = 2 * kCylinder});
  }
  menu_.powerOn();
  EXPECT_EQ(menu_.row(2), "   * #11 06    #21 06    #31 06    #41 06    #51 06    #61 06  >");
  EXPECT_EQ(menu_.row(5), "     #14 00    #24 00    #34 00    #44 00    #54 00    #64 00  >");
  EXPECT_EQ(menu_.row(6), "") << "no mark where disk 7 lists nothing";

  menu_.powerOn({"right", "right", "right", "right", "right", "right"});
  EXPECT_EQ(menu_.row(2), "     #21 06    #31 06    #41 06    #51 06    #61 06  * #71 06");
}

struct EntryKeyCase {
  const char* name;
  std::uint8_t flag;  // entry 1 of disk 80h before
  std::uint8_t type;
  std::vector<std::string> keys;
  std::uint8_t flagAfter;
  std::uint8_t typeAfter;
  bool marked;
};

TEST_F(V2Menu, ActiveAndHideKeysAndTheIdEditorChangeOnlyMemory) {
  const std::vector<EntryKeyCase> cases = {
      {"Shift+A on 81h", 0x81, 0x06, {"A"}, 0x01, 0x06, true},
      {"Shift+A twice", 0x00, 0x06, {"A", "A"}, 0x00, 0x06, true},
      {"a on an ID in no pair", 0x80, 0x83, {"a"}, 0x00, 0x83, true},
      {"a twice on an ID in no pair", 0x80, 0x83, {"a", "a"}, 0x00, 0x83, true},
      {"a on 16h", 0x00, 0x16, {"a"}, 0x80, 0x06, true},
      {"a on 06h", 0x80, 0x06, {"a"}, 0x00, 0x16, true},
      {"I 1 7 Return", 0x80, 0x06, {"i", "1", "7", "ret"}, 0x80, 0x17, true},
      {"I c Left 0 Return", 0x80, 0x06, {"i", "c", "left", "0", "ret"}, 0x80, 0x06, false},
      {"I F f Return", 0x80, 0x06, {"i", "F", "f", "ret"}, 0x80, 0xFF, true},
      {"I Right 9 x Return", 0x80, 0x06, {"i", "right", "9", "x", "ret"}, 0x80, 0x09, true},
      {"I 1 ESC", 0x80, 0x06, {"i", "1", "esc"}, 0x80, 0x06, false},
  };
  DiskImage& disk = menu_.addDisk();
  for (const EntryKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    disk.setPrimary(0, {.type = c.type, .startLba = 2 * kCylinder, .sizeSectors = 2 * kCylinder});
    std::vector<std::uint8_t> mbr = disk.readSector(0);
    mbr[0x1BE] = c.flag;
    disk.writeSector(0, mbr);

    menu_.powerOn(c.keys);

    EXPECT_EQ(slotEntryByte(0, 0, 0), c.flagAfter);
    EXPECT_EQ(slotEntryByte(0, 0, 4), c.typeAfter);
    EXPECT_EQ((slotKind(0) & 0x80) != 0, c.marked);
    EXPECT_EQ(menu_.writes(), 0u) << "nothing written";
    EXPECT_EQ(menu_.row(2).substr(0, 11), std::string("   *") + (c.flagAfter == 0x80 ? "A" : " ") + "#11 " +
                                              "0123456789ABCDEF"[c.typeAfter >> 4] + "0123456789ABCDEF"[c.typeAfter & 15]);
    EXPECT_FALSE(menu_.pc().video().cursorVisible());
  }
}

TEST_F(V2Menu, TheIdEditorShowsItsHelpAndACursorOnTheDigit) {
  standardDisks();
  menu_.powerOn({"i", "c"});
  EXPECT_EQ(menu_.row(11), "    key: [0-9,A-F] edit value");
  EXPECT_EQ(menu_.row(13), "        [ESC] cancel input");
  EXPECT_EQ(menu_.row(2), "   *A#11 C6    #21 83");
  EXPECT_TRUE(menu_.pc().video().cursorVisible());
  EXPECT_EQ(menu_.pc().video().cursorRow(), 2);
  EXPECT_EQ(menu_.pc().video().cursorColumn(), 10) << "on the low digit";
}

// A selection the window does not show: the editor opens in its cell
// once the window has moved there, not where the cell would lie outside
// the grid (over the banner, the key help or the ">" markers).
enum class HiddenSelectionDisks { standard, activeLogical12, activeSeventhDisk };

struct HiddenSelectionCase {
  const char* name;
  HiddenSelectionDisks disks;
  std::vector<std::string> keys;
  int cellRow;
  std::string row;  // the cell's row while the editor waits
  int cursorColumn;
};

TEST_F(V2Menu, TheIdEditorMovesTheWindowToASelectionOutsideIt) {
  const std::vector<HiddenSelectionCase> cases = {
      // Entry 10 of disk 2 scrolls the window down by 2; the new pass of E
      // selects entry 1 of disk 1 again and leaves the window as it was.
      {"above the window after a new pass",
       HiddenSelectionDisks::standard,
       {"right", "down", "down", "down", "down", "down", "down", "down", "down", "down", "e", "i", "1"},
       2,
       "   *A#11 16    #21 83",
       10},
      // The auto-boot partition is the active logical entry 12.
      {"below the window at the start", HiddenSelectionDisks::activeLogical12, {"i", "1"}, 9, "   *A#1C 17", 10},
      // The auto-boot partition is entry 1 of the seventh disk.
      {"right of the window at the start", HiddenSelectionDisks::activeSeventhDisk, {"i", "1"}, 2,
       "     #21 06    #31 06    #41 06    #51 06    #61 06  *A#71 16", 60},
  };
  for (const HiddenSelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    menu_.reset();
    if (c.disks == HiddenSelectionDisks::activeSeventhDisk) {
      for (int k = 0; k < 7; ++k) {
        DiskImage& disk = menu_.addDisk();
        disk.setPrimary(0, {.type = 0x06, .startLba = 2 * kCylinder, .sizeSectors = 2 * kCylinder, .active = k == 6});
      }
    } else if (c.disks == HiddenSelectionDisks::activeLogical12) {
      DiskImage& disk = menu_.addDisk();
      disk.setPrimary(0, {.type = 0x06, .startLba = 2 * kCylinder, .sizeSectors = 2 * kCylinder});
      std::vector<LogicalSpec> logicals(8, {.type = 0x07, .sizeSectors = kCylinder});
      logicals.back().active = true;
      disk.setExtended(1, {.startLba = 4 * kCylinder, .sizeSectors = 8 * (kCylinder + 63)}, logicals);
      menu_.setOption(v2::hideScope, 1);  // the first 'A' among all entries
    } else {
      standardDisks();
    }

    const RunResult result = menu_.powerOn(c.keys);

    ASSERT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
    EXPECT_EQ(menu_.row(0), kMenuBannerRow);
    EXPECT_EQ(menu_.row(static_cast<std::uint8_t>(c.cellRow)), c.row);
    EXPECT_EQ(menu_.row(11), "    key: [0-9,A-F] edit value");
    EXPECT_EQ(menu_.row(14), "    information:");
    EXPECT_EQ(menu_.pc().video().cursorRow(), c.cellRow);
    EXPECT_EQ(menu_.pc().video().cursorColumn(), c.cursorColumn) << "on the low digit";
  }
}

struct ReturnCase {
  std::uint8_t hideScope;
  std::vector<std::uint8_t> firstDisk;   // types of disk 80h's entries 1-3 after
  std::uint8_t logical;                  // type of disk 81h's first logical after
};

TEST_F(V2Menu, ReturnHidesTheOthersInScopeActivatesWritesAndBoots) {
  const std::vector<ReturnCase> cases = {
      {0, {0x16, 0x17, 0x1B}, 0x07},
      {1, {0x16, 0x17, 0x1B}, 0x17},
      {2, {0x16, 0x17, 0x1B}, 0x17},
  };
  for (const ReturnCase& c : cases) {
    SCOPED_TRACE("hideScope " + std::to_string(c.hideScope));
    menu_.reset();
    standardDisks();
    menu_.setOption(v2::hideScope, c.hideScope);
    // Disk 2, entry 2 (16h): made visible and active, then booted.
    const RunResult result = menu_.powerOn({"right", "down", "ret"});

    ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
    EXPECT_EQ(platform::lowByte(result.registers.dx), 0x81);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(entryOnDisk(0, 0, k).type, c.firstDisk[k]) << "entry " << k + 1;
      EXPECT_EQ(entryOnDisk(0, 0, k).bootFlag, k == 0 ? 0x80 : 0x00) << "the one-active rule";
    }
    EXPECT_EQ(entryOnDisk(1, 0, 0).type, 0x83) << "in no pair: stays";
    EXPECT_EQ(entryOnDisk(1, 0, 1).type, 0x06);
    EXPECT_EQ(entryOnDisk(1, 0, 1).bootFlag, 0x80);
    EXPECT_EQ(entryOnDisk(1, logicals_[0].tableLba, 0).type, c.logical);
    EXPECT_EQ(menu_.row(17), "") << "the screen is cleared for the partition";
  }
}

TEST_F(V2Menu, AutoBootAfterTheCountdownStartsTheActivePartitionAndWritesNothing) {
  standardDisks();
  menu_.setOption(v2::autoBootSeconds, 10);

  const RunResult result = menu_.powerOn({"x"});  // typed before the countdown: discarded

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(platform::lowByte(result.registers.dx), 0x80);
  EXPECT_EQ(menu_.pc().read32(0, v2::BootSector + 0x1C), 2 * kCylinder) << "entry 1 of disk 80h";
  EXPECT_EQ(menu_.writes(), 0u);
  EXPECT_EQ(menu_.pc().wait().waits_us(), std::vector<std::uint32_t>(10, kMenuUnit_us));
  EXPECT_NE(menu_.printed().find("auto boot to 1 sec.   "), std::string::npos);
  EXPECT_EQ(menu_.pc().keyboard().pending(), 0u) << "the early key was read and dropped";
  EXPECT_TRUE(menu_.pc().video().cursorVisible());
}

TEST_F(V2Menu, TheCountdownOverwritesItsLongerNumberAndAKeyDuringItActs) {
  standardDisks();
  menu_.setOption(v2::autoBootSeconds, 10);
  std::vector<std::string> rows;
  menu_.onKeyCheck([&] { rows.push_back(menu_.row(11)); });

  // Down arrives during the third second: the countdown stops, the key moves
  // the selection, and nothing boots.
  const RunResult result = menu_.powerOn({"down"}, {2 * kMenuUnit_us + 1000});

  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_EQ(rows, (std::vector<std::string>{"", "    auto boot to 10 sec.", "    auto boot to 9 sec.",
                                            "    auto boot to 8 sec."}));
  EXPECT_EQ(selection(), std::make_pair(1, 2));
  EXPECT_EQ(menu_.pc().wait().waits_us().size(), 3u);
  EXPECT_EQ(menu_.row(11), kKeyHelp);
  EXPECT_EQ(menu_.writes(), 0u);
}


struct ChoiceCase {
  const char* name;
  std::uint8_t autoBootChoice;
  std::uint8_t prevIndex;
  std::uint8_t hideScope;
  int disk;
  int index;
};

TEST_F(V2Menu, TheAutoBootPartitionIsThePreviousOneOrTheFirstActiveInScope) {
  // Disk 80h: an inactive 06h and an extended partition whose second
  // logical partition (entry 6) is active. Disk 81h: one partition.
  const std::vector<ChoiceCase> cases = {
      {"first 'A', primary only: none, the first entry", 0, 1, 0, 1, 1},
      {"first 'A' in primary and logical", 0, 1, 1, 1, 6},
      {"first 'A', primary then all", 0, 1, 2, 1, 6},
      {"previous: entry 3 of disk 81h, an empty entry", 1, 3, 0, 2, 3},
      {"previous: an index the disk does not list", 1, 9, 0, 1, 1},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    menu_.reset();
    DiskImage& first = menu_.addDisk();
    first.setPrimary(0, {.type = 0x06, .startLba = 2 * kCylinder, .sizeSectors = 2 * kCylinder});
    const std::vector<LogicalSpec> logicals = {{.type = 0x07, .sizeSectors = kCylinder},
                                               {.type = 0x07, .sizeSectors = kCylinder, .active = true}};
    first.setExtended(1, {.startLba = 4 * kCylinder, .sizeSectors = 2 * (kCylinder + 63)}, logicals);
    DiskImage& second = menu_.addDisk();
    second.setPrimary(0, {.type = 0x06, .startLba = 2 * kCylinder, .sizeSectors = 2 * kCylinder});
    menu_.setOption(v2::autoBootChoice, c.autoBootChoice);
    menu_.setOption(v2::prevDrive, 0x81);
    menu_.setOption(v2::prevIndex, c.prevIndex);
    menu_.setOption(v2::hideScope, c.hideScope);

    menu_.powerOn();

    EXPECT_EQ(selection(), std::make_pair(c.disk, c.index));
    EXPECT_EQ(menu_.byteAt(v2::hideScope), c.hideScope) << "put back after the two walks";
  }
}

TEST_F(V2Menu, WithTheShiftKeyOptionTheMenuShowsOnlyWhileShiftIsHeld) {
  standardDisks();
  menu_.setOption(v2::menuDisplay, 5);  // any value but 0 asks for Shift

  RunResult result = menu_.powerOn();
  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(menu_.printed(), "") << "no output before the boot";
  EXPECT_EQ(menu_.pc().read32(0, v2::BootSector + 0x1C), 2 * kCylinder);

  menu_.holdShiftAtPowerOn();
  result = menu_.powerOn();
  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_EQ(menu_.row(0), kMenuBannerRow);
}

TEST_F(V2Menu, AFailedAutoBootBringsUpTheMenu) {
  standardDisks();
  menu_.disk(0).placeBootSector(2 * kCylinder, std::vector<std::uint8_t>(512, 0));  // no 55h AAh
  menu_.setOption(v2::autoBootSeconds, 1);

  const RunResult result = menu_.powerOn();

  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_NE(menu_.printed().find("boot fail, bootable partition"), std::string::npos);
  EXPECT_EQ(menu_.row(17), "") << "cleared with the menu's screen";
  EXPECT_EQ(menu_.row(2), "   *A#11 06    #21 83");
  EXPECT_EQ(menu_.writes(), 0u);
}

// [B] and Return read the chosen partition's boot sector before they write:
// one that cannot be read or lacks 55h AAh stops the start with its message,
// and neither the tables (the others stay visible) nor the option sector
// reach the disk.
class V2MenuFailedStart : public V2Menu {
 protected:
  void expectNothingWritten(const std::vector<std::string>& keys, bool unreadable, const std::string& message) {
    standardDisks();
    menu_.disk(0).placeBootSector(4 * kCylinder, std::vector<std::uint8_t>(512, 0));  // #12: no 55h AAh
    std::vector<platform::Fault> faults;
    if (unreadable) faults.push_back({platform::FaultKind::readSector, 4 * kCylinder});

    const RunResult result = menu_.powerOn(keys, {}, faults);

    EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
    EXPECT_EQ(menu_.row(17), message);
    EXPECT_EQ(menu_.printed().find("boot ..."), std::string::npos) << "no boot was begun";
    EXPECT_EQ(menu_.writes(), 0u);
    EXPECT_EQ(menu_.row(2), "    A#11 06    #21 83") << "the entries as they were";
    EXPECT_EQ(menu_.row(3), "   * #12 07    #22 16");
  }
};

TEST_F(V2MenuFailedStart, ReturnOnAPartitionWithoutTheSignature) {
  expectNothingWritten({"down", "ret"}, false, "    boot fail, bootable partition");
}

TEST_F(V2MenuFailedStart, BOnAPartitionWithoutTheSignature) {
  expectNothingWritten({"down", "b"}, false, "    boot fail, bootable partition");
}

TEST_F(V2MenuFailedStart, ReturnOnAPartitionThatCannotBeRead) {
  expectNothingWritten({"down", "ret"}, true, "    partition IPL load error");
}

// [B] and Return on an entry with nothing to start: an empty one (type 00h,
// start 0, so its "first sector" is LBA 0) or one that starts at its disk's
// MBR. Read by LBA, that sector is the MBR with its 55h AAh, so a boot
// sector check alone lets Return hide every other entry, activate this one,
// write the tables and the option sector and start the MBR; by C/H/S the
// empty entry's 0/0/0 cannot be read. On both paths both keys are refused
// with "boot fail, bootable partition", before any change: the slots in
// memory, every MBR and the option sector stay as they were and the menu
// waits for the next key.
struct NothingToStartCase {
  const char* name;
  std::vector<std::string> keys;  // the last one is B or Return
  bool extensions;
  bool firstDiskEntry3AtLba0 = false;  // disk 80h's 0Bh entry moved to start 0
};

TEST_F(V2Menu, BAndReturnRefuseAnEntryWithNothingToStartAndChangeNothing) {
  const std::vector<NothingToStartCase> cases = {
      {"Return on disk 1's empty entry 4, by LBA", {"down", "down", "down", "ret"}, true},
      {"Return on disk 1's empty entry 4, by C/H/S", {"down", "down", "down", "ret"}, false},
      {"B on disk 1's empty entry 4, by LBA", {"down", "down", "down", "b"}, true},
      {"B on disk 1's empty entry 4, by C/H/S", {"down", "down", "down", "b"}, false},
      {"Return on disk 2's empty entry 3, by LBA", {"right", "down", "down", "ret"}, true},
      {"B on disk 2's empty entry 3, by C/H/S", {"right", "down", "down", "b"}, false},
      {"Return on a 0Bh entry at LBA 0 of disk 1, by LBA", {"down", "down", "ret"}, true, true},
      {"Return on a 0Bh entry at LBA 0 of disk 1, by C/H/S 0/0/1", {"down", "down", "ret"}, false, true},
      {"B on a 0Bh entry at LBA 0 of disk 1, by LBA", {"down", "down", "b"}, true, true},
  };
  constexpr std::size_t kListedSlots = 8;  // disk 1's MBR, disk 2's MBR and six EBRs
  for (const NothingToStartCase& c : cases) {
    SCOPED_TRACE(c.name);
    menu_.reset();
    standardDisks();
    if (c.firstDiskEntry3AtLba0) menu_.disk(0).setPrimary(2, {.type = 0x0B, .startLba = 0, .sizeSectors = kCylinder});
    menu_.offerExtensions(c.extensions);
    menu_.powerOn(std::vector<std::string>(c.keys.begin(), c.keys.end() - 1));
    const std::vector<std::uint8_t> slotsBefore = menu_.pc().read(0, v2::SlotList, kListedSlots * 528);
    const std::string gridBefore = menu_.pc().video().text();
    const std::vector<std::uint8_t> firstMbr = menu_.disk(0).readSector(0);
    const std::vector<std::uint8_t> options = menu_.disk(0).readSector(1);
    const std::vector<std::uint8_t> secondMbr = menu_.disk(1).readSector(0);

    const RunResult result = menu_.powerOnInstalled(c.keys);

    EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << "the menu waits for the next key: " << result.error;
    EXPECT_EQ(menu_.row(17), "    boot fail, bootable partition");
    EXPECT_EQ(menu_.row(11), kKeyHelp);
    EXPECT_EQ(menu_.printed().find("boot ..."), std::string::npos) << "no boot was begun";
    EXPECT_EQ(menu_.pc().read(0, v2::SlotList, kListedSlots * 528), slotsBefore) << "nothing changed in memory";
    std::string grid = menu_.pc().video().text();
    EXPECT_EQ(grid.substr(0, grid.find(kKeyHelp)), gridBefore.substr(0, gridBefore.find(kKeyHelp)));
    EXPECT_EQ(menu_.writes(), 0u);
    EXPECT_EQ(menu_.disk(0).readSector(0), firstMbr);
    EXPECT_EQ(menu_.disk(0).readSector(1), options) << "the option sector";
    EXPECT_EQ(menu_.disk(1).readSector(0), secondMbr);
    const std::size_t lbaReads = menu_.pc().calls().count(kDiskInterrupt, kDiskExtendedRead);
    if (c.extensions) {
      EXPECT_GT(lbaReads, 0u);
    } else {
      EXPECT_EQ(lbaReads, 0u) << "every access by C/H/S";
    }
  }
}

TEST(V2MenuEmpty, WithoutAReadableHardDiskNoBannerAndNoCellIsDrawn) {
  IplTestMachine machine({}, IplPlace::bootAddresses);
  const RunResult result = machine.pc().farCall(0, v2::menuEntry, {});
  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_EQ(machine.pc().video().text(),
            "\n\n\n\n\n\n\n\n\n\n\n" + kKeyHelp +
                "\n        [Return] active and boot [W] write table\n        [H] hide id pair [O] boot option [M] disk MBR");
}

TEST_F(V2Menu, TheKeyEStartsANewPassThatDropsUnwrittenChanges) {
  standardDisks();
  const RunResult result = menu_.powerOn({"a", "e"});
  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_EQ(slotEntryByte(0, 0, 4), 0x06);
  EXPECT_EQ(slotKind(0), 0x03);
  EXPECT_EQ(menu_.row(2), "   *A#11 06    #21 83");
  // The stage's load, then two scans of 8 table sectors and the probe of a
  // third disk that ends each (by either path).
  EXPECT_EQ(menu_.pc().calls().count(kDiskInterrupt, kDiskRead) +
                menu_.pc().calls().count(kDiskInterrupt, kDiskExtendedRead),
            1u + 2u * (1 + 1 + 6 + 1));
}

// The image's sector at `lba` as the test put it there.
struct WriteCase {
  const char* name;
  std::vector<std::string> keys;
  std::uint8_t oneActiveRule;
  bool firstActive;  // entry 1 of disk 80h active before
  std::size_t tableWrites;  // writes of disk 80h's MBR
  std::uint8_t firstFlag;   // entry 1 of disk 80h on disk after
  bool optionsSaved;
  bool secondDiskWritten = false;
};

TEST_F(V2Menu, TheWriteSequenceWritesWhatChangedAndTheOptionsWhenTheSelectionMoved) {
  const std::vector<WriteCase> cases = {
      {"W with nothing changed", {"w"}, 2, true, 0, 0x80, false},
      {"a changed table at every W", {"A", "w", "w"}, 0, true, 2, 0x00, false},
      {"rule 2 activates entry 1 at W", {"w"}, 2, false, 1, 0x80, false},
      {"rule 1 leaves W alone", {"w"}, 1, false, 0, 0x00, false},
      {"rule 1 acts on Return", {"right", "ret"}, 1, false, 1, 0x80, true, true},
      {"B writes before it boots", {"A", "b"}, 0, true, 1, 0x00, false},
      {"W on another partition saves the options", {"down", "w"}, 2, true, 0, 0x80, true},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    menu_.reset();
    standardDisks();
    if (!c.firstActive) {
      auto mbr = menu_.disk(0).readSector(0);
      mbr[0x1BE] = 0;
      menu_.disk(0).writeSector(0, mbr);
    }
    menu_.setOption(v2::oneActiveRule, c.oneActiveRule);
    menu_.setOption(v2::int13Extension, kInt13ExtensionOver8G);  // each write names its C/H/S
    const auto secondDisk = menu_.disk(1).readSectors(0, 16384);

    menu_.powerOn(c.keys);

    std::size_t mbrWrites = 0;
    for (const platform::BiosCall& call : menu_.pc().calls().of(kDiskInterrupt, kDiskWrite)) {
      mbrWrites += call.in.cx == 0x0001 && call.in.dx == 0x0080;
    }
    EXPECT_EQ(mbrWrites, c.tableWrites);
    EXPECT_EQ(entryOnDisk(0, 0, 0).bootFlag, c.firstFlag);
    const auto optionSector = menu_.disk(0).readSector(1);
    EXPECT_EQ(load16(optionSector, 0x10) != 0x0180, c.optionsSaved) << "prevDrive and prevIndex on disk";
    EXPECT_EQ(menu_.disk(1).readSectors(0, 16384) != secondDisk, c.secondDiskWritten);
    EXPECT_NE(menu_.printed().find("partition-tables write ..."), std::string::npos);
  }
}

TEST_F(V2Menu, AfterWTheGridShowsWhatTheOneActiveRuleChanged) {
  standardDisks();
  auto mbr = menu_.disk(0).readSector(0);
  mbr[0x1BE] = 0;
  menu_.disk(0).writeSector(0, mbr);

  menu_.powerOn({"w"});

  EXPECT_EQ(entryOnDisk(0, 0, 0).bootFlag, 0x80);
  EXPECT_EQ(menu_.row(2), "   *A#11 06    #21 83") << "drawn again after the write";
}

TEST_F(V2Menu, TheOptionSaveChecksSector3AndRefusesAnotherIpl) {
  standardDisks();
  menu_.powerOn({"down", "w"});
  const auto saved = menu_.disk(0).readSector(1);
  EXPECT_EQ(saved[0x10], 0x80);
  EXPECT_EQ(saved[0x11], 0x02);
  const auto check = menu_.pc().calls().of(kDiskInterrupt, kDiskRead).back();
  EXPECT_EQ(check.in.cx, 0x0003) << "sector 3 read by CHS";
  EXPECT_EQ(check.in.bx, v2::BootSector);

  // Sector 3 on disk comes to differ from memory in its last byte while
  // the menu runs (at the countdown's first key check): the save is refused.
  menu_.reset();
  standardDisks();
  menu_.setOption(v2::autoBootSeconds, 5);
  bool changed = false;
  menu_.onKeyCheck([&] {
    if (changed) return;
    changed = true;
    auto sector3 = menu_.disk(0).readSector(2);
    sector3[511] ^= 0xFF;
    menu_.disk(0).writeSector(2, sector3);
  });
  menu_.powerOn({"down", "w"}, {kMenuUnit_us, kMenuUnit_us});
  EXPECT_EQ(menu_.disk(0).readSector(1)[0x11], 0x01) << "not saved";
  EXPECT_NE(menu_.printed().find("option save ...option save error"), std::string::npos) << menu_.printed();
  EXPECT_EQ(menu_.pc().wait().waits_us(),
            (std::vector<std::uint32_t>{kMenuUnit_us, kMenuUnit_us, kMenuUnit_us, 3 * kMenuUnit_us}));
  EXPECT_EQ(menu_.row(17), "") << "cleared at the end";
}

TEST_F(V2Menu, AFailedTableWriteShowsItsErrorAndNeitherSavesNorBoots) {
  standardDisks();
  const auto optionSector = [&] { return menu_.disk(0).readSector(1); };
  const RunResult result =
      menu_.powerOn({"down", "A", "b"}, {}, {{platform::FaultKind::writeSector, 0}});
  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_EQ(menu_.row(17), "    partition-tables write error");
  EXPECT_EQ(menu_.printed().find("boot ..."), std::string::npos);
  EXPECT_EQ(menu_.printed().find("option save"), std::string::npos);
  EXPECT_EQ(optionSector()[0x11], 0x01);
}

TEST_F(V2Menu, SlotsUnderTheBootSectorBufferSurviveAFailedBootAndTheOptionSave) {
  // 45 table sectors on disk 80h: its MBR and 44 EBRs of one logical 83h
  // partition each, whose sectors hold no boot signature. Slot 44 lies
  // across the boot-sector buffer; its partition is entry 48.
  DiskImage& disk = menu_.addDisk(65536);
  disk.setPrimary(0, {.type = 0x06, .startLba = 2 * kCylinder, .sizeSectors = kCylinder, .active = true});
  const std::vector<LogicalSpec> logicals(44, {.type = 0x83, .sizeSectors = 63, .gapSectors = 63});
  const auto placed = disk.setExtended(1, {.startLba = 4 * kCylinder, .sizeSectors = 44 * 2 * 63}, logicals);
  std::vector<std::string> keys(47, "down");
  keys.insert(keys.end(), {"A", "b", "w"});  // flag the entry, a failed boot (it writes nothing), a write
  auto expected = disk.readSector(placed[43].tableLba);
  expected[0x1BE] ^= 0x80;

  const RunResult result = menu_.powerOn(keys);

  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_EQ(selection(), std::make_pair(1, 48));
  // Beyond index 15 a cell shows '+' and its index in hex: rows 2-9 hold
  // entries 41-48 (29h-30h).
  EXPECT_EQ(menu_.row(2), "     +29 83");
  EXPECT_EQ(menu_.row(9), "   *A+30 83");
  EXPECT_NE(menu_.printed().find("boot fail, bootable partition"), std::string::npos);
  EXPECT_EQ(menu_.disk(0).readSector(1)[0x11], 48) << "the option save ran";
  EXPECT_EQ(disk.readSector(placed[43].tableLba), expected);
  EXPECT_EQ(disk.readSector(placed[42].tableLba), menu_.pc().read(0, static_cast<std::uint16_t>(v2::SlotList + 43 * 528 + 16), 512));
}

TEST_F(V2Menu, HAndOOpenThePresetsBetweenTwoClearedScreensAndRedrawTheMenu) {
  standardDisks();
  menu_.powerOn();
  const std::string menu = menu_.pc().video().text();
  const std::size_t modeSets = menu_.pc().calls().count(kVideoInterrupt, kVideoSetMode);
  for (const char* key : {"h", "O"}) {
    SCOPED_TRACE(key);
    menu_.powerOn({key, "esc"});  // the preset left at once
    EXPECT_EQ(menu_.pc().video().text(), menu);
    EXPECT_EQ(menu_.pc().calls().count(kVideoInterrupt, kVideoSetMode), modeSets + 2);
    EXPECT_FALSE(menu_.pc().video().cursorVisible());
    EXPECT_EQ(menu_.writes(), 0u);
  }
}

TEST_F(V2Menu, ReturnOnAVisibleActiveEntryStillHidesTheOthersWritesAndBoots) {
  standardDisks();
  const RunResult result = menu_.powerOn({"ret"});
  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(menu_.pc().read32(0, v2::BootSector + 0x1C), 2 * kCylinder);
  EXPECT_EQ(entryOnDisk(0, 0, 0).type, 0x06);
  EXPECT_EQ(entryOnDisk(0, 0, 1).type, 0x17);
  EXPECT_EQ(entryOnDisk(1, 0, 1).type, 0x16) << "already hidden: left as it was";
}

TEST(V2MenuUnderTheTool, BAndReturnBootNothingWhileWWritesTheTablesAndTheOptionSaveFails) {
  TempDir dir;
  DiskImage disk(dir / "disk.img", 16384);
  disk.setPrimary(0, {.type = 0x06, .startLba = 2 * kCylinder, .sizeSectors = 2 * kCylinder, .active = true});
  disk.setPrimary(1, {.type = 0x07, .startLba = 4 * kCylinder, .sizeSectors = 2 * kCylinder});
  disk.placeBootSector(2 * kCylinder, fixturePbr());
  disk.placeBootSector(4 * kCylinder, fixturePbr());
  const auto optionSector = disk.readSector(1);
  IplTestMachine machine({specOf(disk)}, IplPlace::bootAddresses);
  machine.setByte(v2::UnderDos, 1);
  machine.setByte(v2::autoBootSeconds, 5);  // not run under the tool
  for (const char* key : {"b", "down", "ret", "w"}) machine.pc().keyboard().push(menuKey(key));

  const RunResult result = machine.pc().farCall(0, v2::menuEntry, {});

  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  const auto mbr = disk.readSector(0);
  EXPECT_EQ(loadPartitionEntry(mbr, 0).type, 0x16) << "Return hid the other entry; W wrote it";
  EXPECT_EQ(loadPartitionEntry(mbr, 1).bootFlag, 0x80);
  EXPECT_EQ(disk.readSector(1), optionSector) << "no option save under the tool";
  EXPECT_EQ(machine.pc().calls().count(kDiskInterrupt, kDiskWrite) +
                machine.pc().calls().count(kDiskInterrupt, kDiskExtendedWrite),
            1u)
      << "one table write, no sector read or written for the save";
  EXPECT_EQ(machine.pc().wait().waits_us(), (std::vector<std::uint32_t>{kMenuUnit_us, kMenuUnit_us, 3 * kMenuUnit_us}))
      << "the write sequence's waits only: no countdown, no boot";
}

}  // namespace
}  // namespace kavrex::test

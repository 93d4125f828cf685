// The V2 boot menu on the in-process PC, powered on from disk images: the
// grid and its window, the auto boot and the countdown, every key of the key
// loop and the ID editor, and the write sequence with the one-active rule,
// the last-booted partition and the option save, compared on the screen, in
// memory and in the image bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/partition_entry.hpp"
#include "common/v2_layout.hpp"
#include "tests/boot/v2_menu_machine.hpp"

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
            "              Quorvane IPL Ver 2.01\n"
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
                "        [H] hide id pair [O] boot option\n"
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
  EXPECT_EQ(menu_.keys().pending(), 0u) << "the early key was read and dropped";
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

}  // namespace
}  // namespace kavrex::test

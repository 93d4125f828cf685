// The two preset editors of the V2 menu on the in-process PC, powered on
// from an installed image with scripted keys: the hide-ID pair preset ([H])
// and the boot option preset ([O]) with its OptionTable, their screens,
// moves and edges, the value steps with their wrap-around, ESC and Return,
// the rescan after a change of the extension option, and what reaches the
// disk with the next [W]; and the OptionTable's rows as the image carries
// them.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/bios_disk_calls.hpp"
#include "common/bytes.hpp"
#include "common/option_sector.hpp"
#include "common/v2_layout.hpp"
#include "ipl2/ipl2_image.hpp"
#include "tests/boot/v2_menu_machine.hpp"
#include "tests/support/menu_banner.hpp"

namespace kavrex::test {
namespace {

using platform::RunResult;
using platform::StopReason;

// One cylinder of 16 heads by 63 sectors, 1008 sectors. The partitions on the test disks start on
// its multiples, so the active one begins at LBA 2 * 1008 = 2016.
constexpr std::uint32_t kCylinder = 16 * 63;
// Taken as the distance to the field behind the table. It has to come to 16, because reads of this
// length are compared with the 16 bytes of kCarriedPairs.
constexpr std::uint16_t kPairBytes = v2::iplChecksum - v2::HidePairTable;
constexpr std::uint16_t kOptionByteCount = v2::OptionBytesEnd - v2::OptionBytes;
// LBA 1 is cylinder 0, head 0, sector 2 in CHS terms, the form in which optionSectorWrites() looks
// for it.
constexpr std::size_t kOptionSectorLba = 1;
// Screen column, counted from 0, where an option's value starts. The same number is the low byte
// of the value position in each OptionTable row and the cursor's column in the option preset.
constexpr std::size_t kValueColumn = 49;

// Visible and hidden IDs alternate: pair n has its visible ID at byte 2 * (n - 1) and its hidden
// ID one byte later. Pair 4 is thus bytes 6 and 7, 0Bh and 1Bh.
const std::vector<std::uint8_t> kCarriedPairs = {0x06, 0x16, 0x07, 0x17, 0x04, 0x14, 0x0B, 0x1B,
                                                 0x0C, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

std::vector<std::string> repeated(const std::string& key, std::size_t times) {
  return std::vector<std::string>(times, key);
}

// Joins key sequences in the order given; an empty part adds nothing, so a case without keys of
// its own still works.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

// Nothing is set up in advance: each test calls disks() itself before the first power-on, which
// lets a test reset the machine and build the disks again for every case.
class V2Presets : public ::testing::Test {
 protected:
  // Disk 80h: an active 06h, a 07h and an extended partition with one
  // logical 0Bh. Disk 81h: one 83h.
  void disks() {
    DiskImage& first = menu_.addDisk();
    // The partitions lie end to end: 2016 to 4031 here, 4032 to 6047 for the 07h, and the extended
    // one from 6048.
    first.setPrimary(0, {.type = 0x06, .startLba = 2 * kCylinder, .sizeSectors = 2 * kCylinder, .active = true});
    first.setPrimary(1, {.type = 0x07, .startLba = 4 * kCylinder, .sizeSectors = 2 * kCylinder});
    const std::vector<LogicalSpec> logical = {{.type = 0x0B, .sizeSectors = kCylinder}};
    // The extended partition has 1008 + 63 = 1071 sectors: the logical partition's cylinder and
    // one more track of 63.
    first.setExtended(2, {.startLba = 6 * kCylinder, .sizeSectors = kCylinder + 63}, logical);
    // The boot sector goes to the first sector of the active partition, so the start LBA here must
    // stay equal to that of entry 0. The auto boot at the end of the option save test needs
    // something to hand over to.
    first.placeBootSector(2 * kCylinder, fixturePbr());
    DiskImage& second = menu_.addDisk();
    second.setPrimary(0, {.type = 0x83, .startLba = 2 * kCylinder, .sizeSectors = 2 * kCylinder});
  }

  std::vector<std::uint8_t> memoryAt(std::uint16_t address, std::size_t bytes) {
    return menu_.pc().read(0, address, bytes);
  }
  std::uint16_t pairCursor() { return menu_.pc().read16(0, v2::pairCursor); }
  std::string valueText(std::uint8_t row) {
    const std::string text = menu_.row(row);
    // substr() throws when the start lies past the end of the string, so a row that ends before
    // the value column gives an empty text instead.
    return text.size() > kValueColumn ? text.substr(kValueColumn) : "";
  }
  // Sector reads of the run (CHS and extensions): a rescan shows in them.
  std::size_t reads() {
    // Both read functions are added up because the extension option decides which of them the menu
    // uses; a count of one alone could change without any rescan.
    return menu_.pc().calls().count(kDiskInterrupt, kDiskRead) +
           menu_.pc().calls().count(kDiskInterrupt, kDiskExtendedRead);
  }
  std::size_t optionSectorWrites() {
    std::size_t writes = 0;
    for (const platform::BiosCall& call : menu_.pc().calls().of(kDiskInterrupt, kDiskWrite)) {
      // CX of a CHS write carries cylinder and sector: 0002h is cylinder 0, sector 2, with sectors
      // counted from 1. The comparison adds 1 for a match and 0 otherwise.
      writes += call.in.cx == 0x0002;
    }
    return writes;
  }

  // Must stay declared before menu_, which is constructed from it. Members are destroyed in
  // reverse order, so the directory also outlives the machine that uses it.
  TempDir dir_;
  V2MenuMachine menu_{dir_};
};

TEST_F(V2Presets, ThePairPresetShowsBothRowsWithTheStarOnPairOnesVisibleId) {
  disks();
  const RunResult result = menu_.powerOn({"h"});
  // The run is expected to end with the scripted keys used up and the menu waiting for another.
  // ASSERT stops the test here, since a screen from a run that ended otherwise would only add
  // misleading failures.
  ASSERT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  // The whole screen is compared at once, so wording, spelling, blank rows and spacing have to be
  // exactly what the image prints.
  EXPECT_EQ(menu_.pc().video().text(),
            "\n\n"
            "    hide partition id piar preset\n"
            "\n"
            "               1   2   3   4   5   6   7   8\n"
            "    active :  *06  07  04  0B  0C  00  00  00\n"
            "    hidden :   16  17  14  1B  1C  00  00  00\n"
            "\n\n\n\n"
            "    key: [I] edit id\n"
            "        [Return] complete preset\n"
            "        [ESC] cancel preset");
  EXPECT_FALSE(menu_.pc().video().cursorVisible());
  // The cursor variable holds an address, not a pair number; on entry it points at the table's
  // first byte.
  EXPECT_EQ(pairCursor(), v2::HidePairTable);
}

struct PairMoveCase {
  const char* name;
  std::vector<std::string> keys;  // after "h"
  // Even offsets are visible IDs and odd ones hidden IDs, so Left and Right move by 2 while Up and
  // Down change the lowest bit.
  std::uint16_t byte;             // pairCursor - HidePairTable
};

TEST_F(V2Presets, PairMovesStopAtTheEdgesAndTheStarFollows) {
  // Seven Rights lead from byte 0 to byte 14, pair 8, and the eighth changes nothing. From there
  // Down gives 15, and Left then gives 13, the hidden ID of pair 7: a sideways move stays on its
  // row.
  const std::vector<PairMoveCase> cases = {
      {"up on the active row", {"up"}, 0},
      {"down, then down on the hidden row", {"down", "down"}, 1},
      {"left on pair 1", {"left"}, 0},
      {"left on pair 1's hidden ID", {"down", "left"}, 1},
      {"right to pair 8 and past it", repeated("right", 8), 14},
      {"down on pair 8, right past it", concat({repeated("right", 7), {"down", "right"}}), 15},
      {"right, down, up", {"right", "down", "up"}, 2},
      {"back from pair 8's hidden ID", concat({repeated("right", 7), {"down", "left"}}), 13},
      {"a key that is no move", {"x", "7"}, 0},
  };
  disks();
  for (const PairMoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    menu_.powerOn(concat({{"h"}, c.keys}));
    EXPECT_EQ(pairCursor(), v2::HidePairTable + c.byte);
    // The lowest bit picks the screen row: 5 for the active IDs, 6 for the hidden ones.
    const std::uint8_t row = 5 + (c.byte & 1);
    // The star of pair 1 is in column 14 and each pair takes four columns. Byte 13 gives 14 + 4 *
    // 6 = 38, on row 6.
    const std::size_t column = 14 + 4 * (c.byte / 2);
    EXPECT_EQ(menu_.row(row).at(column), '*') << menu_.row(row);
    // Both rows are searched, so a star that a move from one row to the other failed to erase
    // would show up.
    EXPECT_EQ(menu_.row(5).find('*') == std::string::npos ? 0 : 1, row == 5 ? 1 : 0) << "one star";
    EXPECT_EQ(menu_.row(6).find('*') == std::string::npos ? 0 : 1, row == 6 ? 1 : 0) << "one star";
    // Moving alone must leave the table as the image carries it.
    EXPECT_EQ(memoryAt(v2::HidePairTable, kPairBytes), kCarriedPairs);
  }
}

struct PairEditCase {
  const char* name;
  std::vector<std::string> keys;  // after "h"
  // The whole table expected after the preset is left, so a change to a neighbouring pair is
  // caught as well.
  std::vector<std::uint8_t> pairs;
};

TEST_F(V2Presets, PairEditsStayWithReturnAndEscPutsAllSixteenBytesBack) {
  std::vector<std::uint8_t> pair1Hidden42 = kCarriedPairs;
  pair1Hidden42[1] = 0x42;
  std::vector<std::uint8_t> pair2Unused = kCarriedPairs;
  pair2Unused[2] = pair2Unused[3] = 0x00;
  std::vector<std::uint8_t> pair8Same = kCarriedPairs;
  pair8Same[14] = pair8Same[15] = 0xAF;
  // Return and ESC work on two levels. The first Return after the digits ends the ID editor and
  // the last one leaves the preset. ESC inside the ID editor drops only the digit typed so far,
  // while ESC in the preset also undoes IDs already accepted: in the last case 06h became 42h and
  // 17h became 99h, and both come back.
  const std::vector<PairEditCase> cases = {
      {"I 4 2 Return on pair 1's hidden ID", {"down", "i", "4", "2", "ret", "ret"}, pair1Hidden42},
      {"00h in both bytes of pair 2",
       {"right", "I", "0", "0", "ret", "down", "i", "0", "0", "ret", "ret"},
       pair2Unused},
      {"the same ID in both bytes of pair 8",
       concat({repeated("right", 7), {"i", "a", "f", "ret", "down", "i", "A", "F", "ret", "ret"}}), pair8Same},
      {"the ID editor's ESC keeps the byte", {"i", "4", "esc", "ret"}, kCarriedPairs},
      {"ESC after edits of several pairs",
       {"i", "4", "2", "ret", "right", "down", "i", "9", "9", "ret", "esc"},
       kCarriedPairs},
  };
  disks();
  for (const PairEditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = menu_.powerOn(concat({{"h"}, c.keys}));
    ASSERT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
    EXPECT_EQ(memoryAt(v2::HidePairTable, kPairBytes), c.pairs);
    // This flag is what makes a later [W] save the option sector, so edited pairs alone do not ask
    // for a save.
    EXPECT_EQ(menu_.byteAt(v2::OptionsChanged), 0) << "leaving the pair preset never marks the options";
    EXPECT_EQ(menu_.row(0), kMenuBannerRow) << "the menu is drawn again";
    EXPECT_FALSE(menu_.pc().video().cursorVisible());
    EXPECT_EQ(menu_.writes(), 0u);
  }
}

TEST_F(V2Presets, ThePairEditorShowsItsHelpAndTheCursorOnTheDigit) {
  disks();
  // The keys run out with the ID editor still open, so its screen can be examined. The 5 has
  // replaced the high digit of 17h, which therefore shows as 57.
  menu_.powerOn({"h", "right", "down", "i", "5"});
  EXPECT_EQ(menu_.row(11), "    key: [0-9,A-F] edit value");
  EXPECT_EQ(menu_.row(6), "    hidden :   16 *57  14  1B  1C  00  00  00");
  EXPECT_TRUE(menu_.pc().video().cursorVisible());
  EXPECT_EQ(menu_.pc().video().cursorRow(), 6);
  // Pair 2 has its star in column 18 and its digits in 19 and 20; after the first digit the cursor
  // has moved on to the second.
  EXPECT_EQ(menu_.pc().video().cursorColumn(), 20) << "on the low digit of pair 2";
}

TEST_F(V2Presets, EditedPairsActAtOnceButReachTheDiskOnlyWithAnOptionSave) {
  disks();
  // Pair 1 becomes 06h 42h; a then hides entry 1 (06h) as 42h, and W writes
  // that table with the selection unchanged: no option save.
  menu_.powerOn({"h", "down", "i", "4", "2", "ret", "ret", "a", "w"});
  // The partition table starts at 1BEh of the first sector, and byte 4 of an entry is its type.
  // The value 42h shows that the hide used the pair edited in memory, not the carried 16h.
  EXPECT_EQ(menu_.disk(0).readSector(0)[0x1BE + 4], 0x42);
  EXPECT_EQ(optionSectorWrites(), 0u);
  // The pair table occupies bytes 30h to 3Fh of the option sector, where the carried values must
  // still stand.
  const auto optionSector = menu_.disk(0).readSector(kOptionSectorLba);
  EXPECT_EQ(std::vector<std::uint8_t>(optionSector.begin() + 0x30, optionSector.begin() + 0x40), kCarriedPairs);

  // This power-on takes its pairs from the disk, so the 42h that lived only in memory is not there
  // any more.
  const RunResult rebooted = menu_.powerOnInstalled();
  ASSERT_EQ(rebooted.reason, StopReason::keyWaitEmpty) << rebooted.error;
  EXPECT_EQ(memoryAt(v2::HidePairTable, kPairBytes), kCarriedPairs) << "the edited pairs are gone";
}

struct OptionRowCase {
  std::uint8_t row;
  // Address of the option's byte in the segment, compared with the pointer in the table row.
  std::uint16_t option;
  std::int8_t minimum;
  std::int8_t maximum;
  bool yesNo;
};

// Reads the image's bytes directly, without running a machine. The checks fix the row layout:
// words at 0 for the label position, 4 for the show routine, 6 for the key routine, 8 for the
// option's address and 12 for the value position, with the signed limits in bytes 10 and 11.
TEST(V2OptionTable, NineRowsInScreenOrderShareTheKeyRoutineAndTheYesNoRowsTheirShowRoutine) {
  const std::vector<OptionRowCase> rows = {
      {4, v2::menuDisplay, 0, 1, false},     {5, v2::autoBootSeconds, 0, 30, false},
      {6, v2::autoBootChoice, 0, 1, false},  {7, v2::hideScope, 0, 2, false},
      {8, v2::patchDos, 0, 1, true},         {9, v2::patchWin98, 0, 1, true},
      {10, v2::int13Extension, 0, 1, false}, {11, v2::oneActiveRule, 0, 2, false},
      {12, v2::hideNtfs, 0, 1, true},
  };
  const auto image = std::span(images::ipl2Segment);
  // Loads the 16-bit word at a byte offset within row k. Segment addresses such as OptionTable
  // serve directly as indexes into the image.
  const auto field = [&](std::size_t k, std::size_t offset) {
    return load16(image, v2::OptionTable + k * v2::kOptionRowBytes + offset);
  };
  std::set<std::uint16_t> showRoutines;
  std::optional<std::uint16_t> yesNoRoutine;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE("row " + std::to_string(rows[k].row));
    // A position has the screen row in the high byte and the column in the low byte: 0404h for the
    // first label, and 0431h for its value in column 49.
    EXPECT_EQ(field(k, 0), rows[k].row << 8 | 4) << "label position";
    EXPECT_EQ(field(k, 6), field(0, 6)) << "one key routine";
    EXPECT_EQ(field(k, 8), rows[k].option);
    EXPECT_EQ(static_cast<std::int8_t>(image[v2::OptionTable + k * v2::kOptionRowBytes + 10]), rows[k].minimum);
    EXPECT_EQ(static_cast<std::int8_t>(image[v2::OptionTable + k * v2::kOptionRowBytes + 11]), rows[k].maximum);
    EXPECT_EQ(field(k, 12), rows[k].row << 8 | kValueColumn) << "value position";
    if (rows[k].yesNo) {
      // The first yes/no row, on screen row 8, sets the routine that rows 9 and 12 must then
      // share.
      if (!yesNoRoutine) yesNoRoutine = field(k, 4);
      EXPECT_EQ(field(k, 4), *yesNoRoutine);
    } else {
      // insert() reports false for an address already in the set, so two of these rows sharing a
      // show routine would fail here.
      EXPECT_TRUE(showRoutines.insert(field(k, 4)).second) << "a show routine of its own";
    }
  }
  // The optional is filled by now because the list contains yes/no rows; without one, this
  // dereference would be invalid.
  EXPECT_FALSE(showRoutines.contains(*yesNoRoutine));
}

// Builds an expected screen line: four blanks, the label, then padding up to the value column.
// resize() would also cut a label of more than 45 characters, so longer ones do not fit this
// helper.
std::string optionRow(const std::string& label, const std::string& value) {
  std::string row = "    " + label;
  row.resize(kValueColumn, ' ');
  return row + value;
}

TEST_F(V2Presets, TheOptionPresetShowsEveryRowWithTheCursorOnTheFirstValue) {
  disks();
  const RunResult result = menu_.powerOn({"o"});
  ASSERT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  // The values are the image's defaults, so a change to a default option byte has to be followed
  // here. The nine options take screen rows 4 to 12.
  EXPECT_EQ(menu_.pc().video().text(),
            "\n\n"
            "    boot option preset\n"
            "\n" +
                optionRow("o display boot partition menu", "always") + "\n" +
                optionRow("o don't touch partition menu to auto boot", "no") + "\n" +
                optionRow("o auto boot partition", "first 'A' partition") + "\n" +
                optionRow("o auto boot and Return key hide partiton", "primary only") + "\n" +
                optionRow("o boot IPL patch to DOS", "yes") + "\n" +
                optionRow("o boot IPL patch to Windows98(FAT32=0B,0C)", "yes") + "\n" +
                optionRow("o int13h extension access", "always") + "\n" +
                optionRow("o always one 'A' primary partition in HDD1", "always") + "\n" +
                optionRow("o hide NTFS partition to NT5", "no") +
                "\n\n"
                "    key: [Left,Right] change value\n"
                "        [Return] complete preset\n"
                "        [ESC] cancel preset");
  // Here the hardware cursor marks the current row, where the pair preset hides it and draws a
  // star.
  EXPECT_TRUE(menu_.pc().video().cursorVisible());
  EXPECT_EQ(menu_.pc().video().cursorRow(), 4);
  EXPECT_EQ(menu_.pc().video().cursorColumn(), kValueColumn);
}

struct OptionStepCase {
  const char* name;
  std::uint16_t option;
  // Stored in the option before power-on. It may lie outside the table's limits, to show how such
  // a byte is displayed and stepped.
  std::uint8_t before;
  std::vector<std::string> keys;  // after "o"
  std::uint8_t after;
  std::uint8_t row;
  const char* text;
};

// Each step is judged as a signed byte against the row's limits. C8h is -56: Left goes below the
// minimum 0 and wraps to 30, while Right gives -55, C9h, which is not above 30 and stays, shown
// unsigned as 201.
TEST_F(V2Presets, OptionValuesStepAsSignedBytesAndWrapAtBothEnds) {
  // At the ends of the signed range a step does not run over into the other sign: 80h with Left
  // becomes the maximum 1, and 7Fh with Right the minimum 0. Showing a value does not correct it,
  // so a stored 5 or 2 stays in memory. Eight Downs reach the last row, and a ninth stays there.
  const std::vector<OptionStepCase> cases = {
      {"always, Left", v2::menuDisplay, 0, {"left"}, 1, 4, "shift key"},
      {"always, Left, Left", v2::menuDisplay, 0, {"left", "left"}, 0, 4, "always"},
      {"a stored 5 shows as shift key", v2::menuDisplay, 5, {}, 5, 4, "shift key"},
      {"Up on the first row", v2::menuDisplay, 0, {"up", "right"}, 1, 4, "shift key"},
      {"30 seconds, Right", v2::autoBootSeconds, 30, {"down", "right"}, 0, 5, "no"},
      {"no countdown, Left", v2::autoBootSeconds, 0, {"down", "left"}, 30, 5, "30"},
      {"C8h, Left", v2::autoBootSeconds, 0xC8, {"down", "left"}, 30, 5, "30"},
      {"C8h, Right", v2::autoBootSeconds, 0xC8, {"down", "right"}, 0xC9, 5, "201"},
      {"previous, Right", v2::autoBootChoice, 1, {"down", "down", "right"}, 0, 6, "first 'A' partition"},
      {"first 'A', Left", v2::autoBootChoice, 0, {"down", "down", "left"}, 1, 6, "previous '*' partition"},
      {"primary and extension, Right", v2::hideScope, 1, concat({repeated("down", 3), {"right"}}), 2, 7,
       "primary->extension"},
      {"primary->extension, Right", v2::hideScope, 2, concat({repeated("down", 3), {"right"}}), 0, 7, "primary only"},
      {"DOS patch yes, Right", v2::patchDos, 1, concat({repeated("down", 4), {"right"}}), 0, 8, "no"},
      {"Windows98 patch no, Left", v2::patchWin98, 0, concat({repeated("down", 5), {"left"}}), 1, 9, "yes"},
      {"a stored 2 shows as no", v2::patchWin98, 2, concat({repeated("down", 5)}), 2, 9, "no"},
      {"extensions over 8G, Right", v2::int13Extension, 0, concat({repeated("down", 6), {"right"}}), 1, 10, "always"},
      {"one active always, Right", v2::oneActiveRule, 2, concat({repeated("down", 7), {"right"}}), 0, 11, "none"},
      {"one active none, Right", v2::oneActiveRule, 0, concat({repeated("down", 7), {"right"}}), 1, 11,
       "Return key boot only"},
      {"Down on the last row", v2::hideNtfs, 0, concat({repeated("down", 9), {"left"}}), 1, 12, "yes"},
      {"a stored 80h, Left", v2::hideNtfs, 0x80, concat({repeated("down", 8), {"left"}}), 1, 12, "yes"},
      {"a stored 7Fh, Right", v2::hideNtfs, 0x7F, concat({repeated("down", 8), {"right"}}), 0, 12, "no"},
  };
  for (const OptionStepCase& c : cases) {
    SCOPED_TRACE(c.name);
    // disks() adds two disks at each call, so the machine has to be reset before it, and the
    // option set after both.
    menu_.reset();
    disks();
    menu_.setOption(c.option, c.before);
    menu_.holdShiftAtPowerOn();  // for a menuDisplay other than 0
    // The keys come after the first second, so that a countdown the value
    // starts does not discard them: the first one stops it.
    const std::vector<std::string> keys = concat({{"o"}, c.keys});
    // The second list gives one delay for each key and therefore has to be as long as the key
    // list.
    const RunResult result = menu_.powerOn(keys, std::vector<std::uint64_t>(keys.size(), kMenuUnit_us));
    ASSERT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
    EXPECT_EQ(menu_.byteAt(c.option), c.after);
    EXPECT_EQ(valueText(c.row), c.text);
    EXPECT_EQ(menu_.pc().video().cursorRow(), c.row) << "the cursor on the current row's value";
    EXPECT_EQ(menu_.pc().video().cursorColumn(), kValueColumn);
  }
}

TEST_F(V2Presets, EscPutsAllTwelveOptionBytesBackWithoutARescan) {
  disks();
  // Opening the preset and leaving it at once gives the read count and option bytes that the
  // second run is measured against.
  const RunResult plain = menu_.powerOn({"o", "esc"});
  ASSERT_EQ(plain.reason, StopReason::keyWaitEmpty) << plain.error;
  const std::size_t readsWithoutChange = reads();
  const auto carried = memoryAt(v2::OptionBytes, kOptionByteCount);

  // Changes the values on rows 4 to 7 and 10 to 12. Row 10 is the extension option, whose change
  // would bring a rescan if Return ended the preset, so ESC has to undo it before that is decided.
  menu_.powerOn(concat({{"o", "left", "down", "left", "down", "right", "down", "right"},
                        repeated("down", 3),
                        {"right", "down", "left", "down", "right", "esc"}}));

  EXPECT_EQ(memoryAt(v2::OptionBytes, kOptionByteCount), carried);
  EXPECT_EQ(menu_.byteAt(v2::OptionsChanged), 0);
  EXPECT_EQ(reads(), readsWithoutChange) << "no rescan";
  EXPECT_EQ(menu_.printed().find("changed int13 option"), std::string::npos);
  EXPECT_FALSE(menu_.pc().video().cursorVisible()) << "hidden again in the menu";
}

TEST_F(V2Presets, AChangedExtensionOptionRescansDropsUnwrittenChangesAndSelectsTheAutoBootPartition) {
  disks();
  // Return with the extension option unchanged serves as the baseline: the reads of a plain start,
  // and no waiting.
  const RunResult plain = menu_.powerOn({"o", "ret"});
  ASSERT_EQ(plain.reason, StopReason::keyWaitEmpty) << plain.error;
  const std::size_t readsWithoutChange = reads();
  EXPECT_TRUE(menu_.pc().wait().waits_us().empty()) << "no change: no message and no wait";

  // Entry 2 selected and hidden (07h -> 17h) in memory, then the extension
  // option switched from "over 8G" to "always".
  menu_.setOption(v2::int13Extension, kInt13ExtensionOver8G);
  std::vector<std::string> rows;
  menu_.onKeyCheck([&] { rows.push_back(menu_.row(17)); });
  // Six Downs lead from row 4 to row 10, the extension option, and one Right takes it from 0 to 1.
  // The Return then finds a value different from the one the preset was opened with.
  menu_.powerOn(concat({{"down", "a", "o"}, repeated("down", 6), {"right", "ret"}}));

  EXPECT_NE(menu_.printed().find("changed int13 option, reload partition tables..."), std::string::npos);
  // Exactly one wait of one menu unit, which keeps the reload message on the screen for a moment.
  EXPECT_EQ(menu_.pc().wait().waits_us(), std::vector<std::uint32_t>{kMenuUnit_us});
  EXPECT_GT(reads(), readsWithoutChange) << "the disks scanned again";
  EXPECT_GT(menu_.pc().calls().count(kDiskInterrupt, kDiskExtendedRead), 0u) << "now by the extensions";
  EXPECT_EQ(menu_.byteAt(v2::int13Extension), 1);
  EXPECT_EQ(menu_.byteAt(v2::OptionsChanged), 1);
  EXPECT_EQ(menu_.byteAt(v2::selDisk), 1);
  // The selection had been moved to entry 2 before the preset, so index 1 shows that the rescan
  // chose anew.
  EXPECT_EQ(menu_.byteAt(v2::selIndex), 1) << "the first active entry again";
  EXPECT_EQ(menu_.row(2), "   *A#11 06    #21 83");
  // The type is 07 and not 17 because the hide was never written: a rescan replaces the partition
  // tables in memory, and changes not saved with [W] are lost.
  EXPECT_EQ(menu_.row(3), "     #12 07    #22 00") << "the hidden entry came back from the disk";
  EXPECT_EQ(menu_.writes(), 0u);
}

TEST_F(V2Presets, ReturnMarksTheOptionsSoTheNextWriteSavesTheOptionSector) {
  disks();
  // The counterpart to the next run: [W] without a visit to the option preset leaves the option
  // sector alone.
  menu_.powerOn({"w"});
  EXPECT_EQ(optionSectorWrites(), 0u) << "nothing asks for a save";

  // Return marks the options even though no value was changed, unlike the pair preset. The mark is
  // still 1 after the write.
  menu_.powerOn({"o", "ret", "w"});
  EXPECT_EQ(menu_.byteAt(v2::OptionsChanged), 1);
  EXPECT_EQ(optionSectorWrites(), 1u);

  // A countdown of 2 seconds saved: the next power-on accepts the sector
  // (the option bytes lie outside the checksum) and counts down.
  menu_.powerOn({"o", "down", "right", "right", "ret", "w"});
  // optionSectorOffset() turns the option's memory address into its place in the sector. Two
  // Rights on row 5 took the value from 0 to 2.
  EXPECT_EQ(menu_.disk(0).readSector(kOptionSectorLba)[optionSectorOffset(v2::autoBootSeconds)], 2);
  const RunResult rebooted = menu_.powerOnInstalled();
  // No key is given this time, so the countdown runs out and the run ends with control handed to
  // the partition's boot sector instead of a wait for a key.
  EXPECT_EQ(rebooted.reason, StopReason::handOff) << rebooted.error;
  EXPECT_NE(menu_.printed().find("auto boot to 2 sec.   "), std::string::npos) << menu_.printed();
}

}  // namespace
}  // namespace kavrex::test

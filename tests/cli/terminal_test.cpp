// The terminal front-end in a real terminal (tmux): kavrex --boot on a V1
// install draws the PC's screen, takes the arrow keys and an upper-case A
// (Shift+A), and gives the terminal back as it found it, in its own modes,
// off the alternate screen and with its cursor, after the boot, after
// Ctrl-C, when the terminal is too small and when the screen would go
// elsewhere. A boot sector that echoes its keys shows them as a BIOS gives
// them. On a damaged V2 install the stage's message stands on the screen
// for its real wait, which Ctrl-C cuts short. A write the drive refuses
// for a table changed meanwhile ends the boot; a write that fails is said
// after it, and the boot ends with 1.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/partition_entry.hpp"
#include "common/v2_layout.hpp"
#include "ipl1/ipl1_image.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/cli/terminal_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tmux_session.hpp"

namespace kavrex::test {
namespace {

constexpr std::uint32_t kCylinder = 16 * 63;
constexpr std::uint64_t kDiskSectors = 20 * kCylinder;

class TerminalTest : public ::testing::Test {
 protected:
  TerminalTest() : disk_(dir_ / "v1.img", kDiskSectors) {
    disk_.setPrimary(0, PrimarySpec{.type = 0x06, .startLba = kCylinder, .sizeSectors = 2 * kCylinder});
    disk_.setPrimary(1, PrimarySpec{.type = 0x07, .startLba = 3 * kCylinder, .sizeSectors = 2 * kCylinder,
                                    .active = true});
    disk_.placeBootSector(kCylinder, fixturePbr());
    disk_.placeBootSector(3 * kCylinder, fixturePbr());
    disk_.installMbrCode(images::ipl1Block);
  }

  // kavrex --boot in a terminal of this size (terminal_run.hpp).
  TmuxSession bootInTerminal(int columns = 80, int rows = 25, const std::string& redirection = "") {
    return kavrexInTerminal(dir_, "--hdd " + shellQuoted(disk_.path().string()) + " --boot" + redirection, columns,
                            rows);
  }

  // The stage of a V2 install whose checksum no longer matches: it shows
  // its message, waits 3,145,728 us and starts the active partition.
  void damageV2Install() {
    std::vector<std::uint8_t> segment = preparedV2Segment(0x80);
    segment[v2::ChecksumEnd - 1] ^= 0x01;
    writeV2Install(disk_, segment);
  }

  TempDir dir_;
  DiskImage disk_;
};

TEST_F(TerminalTest, ShowsTheGridMovesTheSelectionAndRestoresTheTerminalAfterTheBoot) {
  TmuxSession terminal = bootInTerminal();
  ASSERT_TRUE(terminal.waitForText("   *A#12 07")) << terminal.screen();
  EXPECT_TRUE(terminal.alternateScreen());
  const std::vector<std::string> grid = {"     #11 06", "   *A#12 07", "     #13 00", "     #14 00"};
  EXPECT_EQ(terminal.screen(), "\n\n\n\n" + grid[0] + "\n" + grid[1] + "\n" + grid[2] + "\n" + grid[3] + "\n" +
                                   std::string(25 - 8, '\n'));

  terminal.sendKeys({"Up"});
  ASSERT_TRUE(terminal.waitForText("   * #11 06")) << terminal.screen();
  EXPECT_NE(terminal.screen().find("    A#12 07"), std::string::npos) << terminal.screen();
  terminal.sendKeys({"A"});  // Shift+A: V1 toggles the entry with either case
  ASSERT_TRUE(terminal.waitForText("   *A#11 06")) << terminal.screen();
  terminal.sendKeys({"Enter"});

  expectTerminalRestored(terminal, "exit 0");
  EXPECT_NE(terminal.screen().find("started the boot sector at LBA 1008 of HDD#1 (partition 1) with DL = 80h"),
            std::string::npos)
      << terminal.screen();
  const std::vector<std::uint8_t> mbr = disk_.readSector(0);
  EXPECT_EQ(mbr[0x1BE], 0x80);
  EXPECT_EQ(mbr[0x1CE], 0x00);
  EXPECT_EQ(mbr[0x1CE + 4], 0x17);
}

TEST_F(TerminalTest, KeysReachTheBootCodeAsABiosGivesThem) {
  disk_.installMbrCode(loadFixture("fixture_mbr"));  // prints each key's scan code, character and Shift state
  TmuxSession terminal = bootInTerminal();
  ASSERT_TRUE(terminal.waitForText("fixture MBR dl=80")) << terminal.screen();
  terminal.sendKeys({"a", "A", "Down", "Enter", "Escape", "7"});
  ASSERT_TRUE(terminal.waitForText("key scan=08")) << terminal.screen();
  const std::string screen = terminal.screen();
  for (const char* key : {"key scan=1E char=61 shift=00 'a'", "key scan=1E char=41 shift=02 'A'",
                          "key scan=50 char=00 shift=00", "key scan=1C char=0D shift=00",
                          "key scan=01 char=1B shift=00", "key scan=08 char=37 shift=00 '7'"}) {
    EXPECT_NE(screen.find(key), std::string::npos) << key << "\n" << screen;
  }
  terminal.sendKeys({"C-c"});
  expectTerminalRestored(terminal, "exit 130");
}

TEST_F(TerminalTest, CtrlCStopsTheRunAndRestoresTheTerminal) {
  const std::vector<std::uint8_t> mbr = disk_.readSector(0);
  TmuxSession terminal = bootInTerminal();
  ASSERT_TRUE(terminal.waitForText("   *A#12 07")) << terminal.screen();
  terminal.sendKeys({"Down"});
  ASSERT_TRUE(terminal.waitForText("   * #13 00")) << terminal.screen();
  terminal.sendKeys({"C-c"});

  expectTerminalRestored(terminal, "exit 130");
  EXPECT_NE(terminal.screen().find("kavrex: stopped by Ctrl-C (SIGINT)"), std::string::npos) << terminal.screen();
  EXPECT_EQ(disk_.readSector(0), mbr);
}

TEST_F(TerminalTest, AWaitOfTheBootCodeTakesRealTimeWithItsScreenShown) {
  damageV2Install();
  TmuxSession terminal = bootInTerminal();
  ASSERT_TRUE(terminal.waitForText("extraMBR sector read or checksum error,")) << terminal.screen();
  const auto shown = std::chrono::steady_clock::now();
  expectTerminalRestored(terminal, "exit 0");
  EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::seconds(2));
  EXPECT_NE(terminal.screen().find("started the boot sector at LBA 3024 of HDD#1 (partition 2) with DL = 80h"),
            std::string::npos)
      << terminal.screen();
}

TEST_F(TerminalTest, CtrlCCutsAWaitShort) {
  damageV2Install();
  TmuxSession terminal = bootInTerminal();
  ASSERT_TRUE(terminal.waitForText("extraMBR sector read or checksum error,")) << terminal.screen();
  terminal.sendKeys({"C-c"});
  expectTerminalRestored(terminal, "exit 130");
  EXPECT_EQ(terminal.screen().find("started the boot sector"), std::string::npos) << terminal.screen();
}

// Another program changes the MBR while the V2 menu waits: [W] writes
// nothing over it, and since every way on from the menu (W, B, Return, M)
// writes and the drive takes no more writes, the run ends at the next key
// wait: the terminal restored, the last screen with the failed write, the
// drive map's line, exit 1.
TEST_F(TerminalTest, AWriteRefusedForAChangedTableEndsTheBootAtTheNextKeyWait) {
  writeV2Install(disk_, preparedV2Segment(0x80));
  TmuxSession terminal = bootInTerminal();
  ASSERT_TRUE(terminal.waitForText("[W] write table")) << terminal.screen();
  std::vector<std::uint8_t> mbr = disk_.readSector(0);
  mbr[0x1BE + 4] = 0x0C;  // the first entry re-typed by someone else
  disk_.writeSector(0, mbr);
  terminal.sendKeys({"a", "w"});

  expectTerminalRestored(terminal, "exit 1");
  // The line is wider than the terminal: its start and its end.
  const std::string screen = terminal.screen();
  EXPECT_NE(screen.find("partition-tables write error"), std::string::npos) << screen;
  EXPECT_NE(screen.find("kavrex: HDD#1 (" + disk_.path().string() + "): sector 0 changed"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("nothing more written"), std::string::npos) << screen;
  EXPECT_EQ(disk_.readSector(0), mbr) << "the other program's table stands";
}

// A write of the V2 menu fails while the boot goes on: Return's option save
// fails (sector 1 refuses the write), the boot code boots all the same, and
// once the terminal is back the hand-off line names the sector it started,
// one line above the failed write; the tables Return wrote stand. The menu
// opens on the active entry 2; B there saves the options as well (the
// last-booted entry moves from 1 to 2) but changes no table. (Wide enough
// for the line.)
struct FailedWriteCase {
  const char* name;
  std::vector<std::string> keys;
  const char* handOffLine;
  std::array<std::uint8_t, kPartitionEntryCount> types;  // of the MBR's entries afterwards
  std::size_t activeIndex;                               // 0-3: the one with boot flag 80h
};

class FailedWrite : public TerminalTest, public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWrite, IsSaidAfterTheTerminalIsBackAndEndsTheBootWith1) {
  writeV2Install(disk_, preparedV2Segment(0x80));
  TmuxSession terminal = kavrexInTerminal(
      dir_, "--hdd " + shellQuoted(disk_.path().string()) + " --fault write@1 --boot", 160, 25);
  ASSERT_TRUE(terminal.waitForText("[W] write table")) << terminal.screen();
  terminal.sendKeys(GetParam().keys);
  ASSERT_TRUE(terminal.waitForText("option save error")) << terminal.screen();

  expectTerminalRestored(terminal, "exit 1");
  const std::string screen = terminal.screen();
  EXPECT_EQ(screen.find(std::string(GetParam().handOffLine) + "\nkavrex: HDD#1 (" + disk_.path().string() +
                        "): sector 1 could not be written, so the boot code's write failed\nmodes kept"),
            0u)
      << screen;
  const std::vector<std::uint8_t> mbr = disk_.readSector(0);
  for (std::size_t index = 0; index < kPartitionEntryCount; ++index) {
    const PartitionEntry entry = loadPartitionEntry(mbr, index);
    EXPECT_EQ(entry.type, GetParam().types[index]) << "entry " << index + 1;
    EXPECT_EQ(entry.bootFlag, index == GetParam().activeIndex ? kBootFlagActive : kBootFlagInactive)
        << "entry " << index + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    TerminalTest, FailedWrite,
    ::testing::Values(
        FailedWriteCase{"ReturnOnTheActiveEntry2",
                        {"Enter"},
                        "started the boot sector at LBA 3024 of HDD#1 (partition 2) with DL = 80h",
                        {0x16, 0x07, 0x00, 0x00},
                        1},
        FailedWriteCase{"BOnTheActiveEntry2",
                        {"b"},
                        "started the boot sector at LBA 3024 of HDD#1 (partition 2) with DL = 80h",
                        {0x06, 0x07, 0x00, 0x00},
                        1}),
    [](const ::testing::TestParamInfo<FailedWriteCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(TerminalTest, ATerminalSmallerThanTheScreenIsRefused) {
  const std::vector<std::uint8_t> mbr = disk_.readSector(0);
  TmuxSession terminal = bootInTerminal(80, 24);
  expectTerminalRestored(terminal, "exit 1");
  EXPECT_NE(terminal.screen().find("kavrex: the terminal is 80x24, smaller than the PC's screen of 80x25"),
            std::string::npos)
      << terminal.screen();
  EXPECT_EQ(disk_.readSector(0), mbr);
}

TEST_F(TerminalTest, KeysFromTheTerminalWithTheScreenElsewhereAreRefused) {
  const std::string elsewhere = (dir_ / "screen.txt").string();
  TmuxSession terminal = bootInTerminal(80, 25, " > " + shellQuoted(elsewhere));
  expectTerminalRestored(terminal, "exit 1");
  EXPECT_NE(terminal.screen().find("kavrex: standard output is not a terminal"), std::string::npos)
      << terminal.screen();
  EXPECT_EQ(std::filesystem::file_size(elsewhere), 0u);
}

}  // namespace
}  // namespace kavrex::test

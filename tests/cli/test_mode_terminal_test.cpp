// quorvane2 in a real terminal (tmux) on an image with the V2 install: the
// grid, the '*' moved by the arrow keys, both presets opened and left, and
// the terminal as it was before (modes, main screen, cursor) after E and
// after Ctrl-C; a [W] after another program changed the MBR writes nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/boot/v2_test_install.hpp"
#include "tests/cli/terminal_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tmux_session.hpp"

namespace kavrex::test {
namespace {

constexpr std::uint32_t kCylinder = 16 * 63;
const std::string kKeyHelp = "[H] hide id pair [O] boot option";

class TestModeTerminal : public ::testing::Test {
 protected:
  TestModeTerminal() : disk_(dir_ / "v2.img", 20 * kCylinder) {
    disk_.setPrimary(0, PrimarySpec{.type = 0x06, .startLba = kCylinder, .sizeSectors = 2 * kCylinder, .active = true});
    disk_.setPrimary(1, PrimarySpec{.type = 0x07, .startLba = 3 * kCylinder, .sizeSectors = 2 * kCylinder});
    installV2(disk_, 0x80);
  }

  // The test mode in an 80x25 terminal (terminal_run.hpp).
  TmuxSession testModeInTerminal() {
    return kavrexInTerminal(dir_, "--hdd " + shellQuoted(disk_.path().string()) + " quorvane2");
  }

  TempDir dir_;
  DiskImage disk_;
};

TEST_F(TestModeTerminal, ShowsTheGridMovesTheStarOpensAndLeavesBothPresetsAndRestoresTheTerminalAfterE) {
  const std::vector<std::uint8_t> before = disk_.readSectors(0, 16);
  TmuxSession terminal = testModeInTerminal();
  ASSERT_TRUE(terminal.waitForText(kKeyHelp)) << terminal.screen();
  EXPECT_TRUE(terminal.alternateScreen());
  EXPECT_NE(terminal.screen().find("   *A#11 06"), std::string::npos) << terminal.screen();

  terminal.sendKeys({"Down"});
  ASSERT_TRUE(terminal.waitForText("   * #12 07")) << terminal.screen();
  terminal.sendKeys({"o"});
  ASSERT_TRUE(terminal.waitForText("o hide NTFS partition to NT5")) << terminal.screen();
  terminal.sendKeys({"Left"});
  ASSERT_TRUE(terminal.waitForText("shift key")) << terminal.screen();
  terminal.sendKeys({"Escape"});
  ASSERT_TRUE(terminal.waitForText(kKeyHelp)) << terminal.screen();
  terminal.sendKeys({"h"});
  ASSERT_TRUE(terminal.waitForText("    active :  *06  07  04  0B  0C  00  00  00")) << terminal.screen();
  terminal.sendKeys({"Right"});
  ASSERT_TRUE(terminal.waitForText("    active :   06 *07")) << terminal.screen();
  terminal.sendKeys({"Enter"});
  ASSERT_TRUE(terminal.waitForText(kKeyHelp)) << terminal.screen();
  EXPECT_NE(terminal.screen().find("   * #12 07"), std::string::npos) << "the selection kept" << terminal.screen();
  terminal.sendKeys({"E"});

  expectTerminalRestored(terminal, "exit 0");
  EXPECT_EQ(disk_.readSectors(0, 16), before) << "nothing written without W";
}

TEST_F(TestModeTerminal, CtrlCInAPresetStopsTheRunAndRestoresTheTerminal) {
  TmuxSession terminal = testModeInTerminal();
  ASSERT_TRUE(terminal.waitForText(kKeyHelp)) << terminal.screen();
  terminal.sendKeys({"h"});
  ASSERT_TRUE(terminal.waitForText("hide partition id piar preset")) << terminal.screen();
  terminal.sendKeys({"C-c"});

  expectTerminalRestored(terminal, "exit 130");
  EXPECT_NE(terminal.screen().find("kavrex: stopped by Ctrl-C (SIGINT)"), std::string::npos) << terminal.screen();
}

// Another program changes the MBR while the menu waits for a key: [W]
// writes nothing over it, the status line shows the failed write, and once
// the terminal is back the run says which sector changed and ends with 1.
TEST_F(TestModeTerminal, WNeverWritesOverATableChangedWhileTheMenuWaited) {
  TmuxSession terminal = testModeInTerminal();
  ASSERT_TRUE(terminal.waitForText(kKeyHelp)) << terminal.screen();
  std::vector<std::uint8_t> mbr = disk_.readSector(0);
  mbr[0x1BE + 16 + 4] = 0x0C;  // the second entry re-typed by someone else
  disk_.writeSector(0, mbr);

  terminal.sendKeys({"a", "w"});
  ASSERT_TRUE(terminal.waitForText("partition-tables write error")) << terminal.screen();
  terminal.sendKeys({"E"});

  expectTerminalRestored(terminal, "exit 1");
  // The line is wider than the terminal: its start and its end.
  const std::string screen = terminal.screen();
  EXPECT_NE(screen.find("kavrex: HDD#1 (" + disk_.path().string() + "): sector 0 changed"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("nothing more written"), std::string::npos) << screen;
  EXPECT_EQ(disk_.readSector(0), mbr) << "the other program's table stands";
}

}  // namespace
}  // namespace kavrex::test

// quorvane2 in a real terminal (tmux) on an image with the V2 install: the
// grid, the '*' moved by the arrow keys, both presets opened and left, and
// the terminal as it was before (modes, main screen, cursor) after E and
// after Ctrl-C; a [W] after another program changed the MBR writes nothing;
// a failed [W] and an unreadable MBR are said once the terminal is back.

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

// A [W] whose write fails, and a menu left empty by an MBR that cannot be
// read: E leaves as ever, and once the terminal is back one line says what
// failed and the run ends with 1. (Wide enough for the line.)
TEST_F(TestModeTerminal, AFailedWriteOrAnUnreadableMbrIsSaidAfterTheTerminalIsBackAndEndsWith1) {
  struct Case {
    const char* fault;
    std::vector<std::string> keys;  // before E
    std::string shown;              // on the menu's screen, before E
    std::string line;               // after "kavrex: HDD#1 (IMAGE): "
  };
  const Case cases[] = {
      {"write@0", {"a", "w"}, "partition-tables write error", "sector 0 could not be written, so the [W] failed"},
      {"read@0", {}, kKeyHelp, "the MBR could not be read, so the menu listed no partition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const TempDir sessionDir;  // a tmux server of its own: the last one may still be going
    TmuxSession terminal = kavrexInTerminal(
        sessionDir, "--hdd " + shellQuoted(disk_.path().string()) + " --fault " + c.fault + " quorvane2", 160, 25);
    ASSERT_TRUE(terminal.waitForText(kKeyHelp)) << terminal.screen();
    if (!c.keys.empty()) terminal.sendKeys(c.keys);
    ASSERT_TRUE(terminal.waitForText(c.shown)) << terminal.screen();
    terminal.sendKeys({"E"});

    expectTerminalRestored(terminal, "exit 1");
    const std::string screen = terminal.screen();
    EXPECT_NE(screen.find("kavrex: HDD#1 (" + disk_.path().string() + "): " + c.line + "\nmodes kept"),
              std::string::npos)
        << screen;
  }
}

}  // namespace
}  // namespace kavrex::test

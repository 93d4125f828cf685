// runMenuTest, the entry the test mode calls in the tool's fresh copy of the
// V2 segment: the settings it makes itself, the menu shown at once whatever
// the options say, [B], Return and [W] under those settings, and the normal
// cursor and the caller's registers, flags and segments after the key E.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/bios_console_calls.hpp"
#include "common/bios_disk_calls.hpp"
#include "common/v2_layout.hpp"
#include "platform/bios/keyboard.hpp"
#include "tests/boot/ipl_test_machine.hpp"
#include "tests/boot/v2_menu_machine.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

constexpr std::uint32_t kCylinder = 16 * 63;

class MenuTestEntry : public ::testing::Test {
 protected:
  MenuTestEntry() : disk_(dir_ / "disk.img", 16 * kCylinder) {
    disk_.setPrimary(0, {.type = 0x06, .startLba = 2 * kCylinder, .sizeSectors = 2 * kCylinder, .active = true});
    disk_.setPrimary(1, {.type = 0x07, .startLba = 4 * kCylinder, .sizeSectors = 2 * kCylinder});
    disk_.placeBootSector(2 * kCylinder, fixturePbr());
    disk_.placeBootSector(4 * kCylinder, fixturePbr());
  }

  // Runs the entry with the keys (names as menuKey takes them) and checks
  // that it returns with the caller's registers, flags and segments.
  void run(IplTestMachine& machine, const std::vector<std::string>& keys) {
    for (const std::string& name : keys) machine.pc().keyboard().push(menuKey(name));
    machine.callEntry(v2::runMenuTest);
  }
  std::string printed(IplTestMachine& machine) {
    std::string text;
    for (const platform::BiosCall& call : machine.pc().calls().of(kVideoInterrupt, kVideoTeletype)) {
      text += static_cast<char>(platform::lowByte(call.in.ax));
    }
    return text;
  }
  std::string row(IplTestMachine& machine, std::uint8_t r) {
    std::string text = machine.pc().video().row(r);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  TempDir dir_;
  DiskImage disk_;
};

TEST_F(MenuTestEntry, ItSetsTheToolsSettingsShowsTheMenuAtOnceAndLeavesTheCursorShown) {
  IplTestMachine machine({specOf(disk_)});
  // Options that at boot would wait for Shift and count down.
  machine.setByte(v2::menuDisplay, 1);
  machine.setByte(v2::autoBootSeconds, 5);
  machine.setByte(v2::SlotOverflow, 1);
  const std::vector<std::uint8_t> beforeDisk = disk_.readSectors(0, 16 * kCylinder);

  run(machine, {"down", "e"});

  EXPECT_EQ(machine.byteAt(v2::UnderDos), 1);
  EXPECT_EQ(machine.wordAt(v2::SlotLimit), 0x5780);
  EXPECT_EQ(machine.byteAt(v2::SlotOverflow), 0) << "cleared, and no overflow on this disk";
  EXPECT_TRUE(machine.pc().wait().waits_us().empty()) << "no countdown";
  EXPECT_EQ(machine.pc().calls().count(kKeyboardInterrupt, kKeyboardShifts), 0u) << "no Shift test";
  EXPECT_EQ(row(machine, 3), "   * #12 07");
  EXPECT_EQ(printed(machine).find("WARNING"), std::string::npos);
  EXPECT_TRUE(machine.pc().video().cursorVisible());
  EXPECT_EQ(machine.diskCalls(kDiskWrite) + machine.diskCalls(kDiskExtendedWrite), 0u);
  EXPECT_EQ(disk_.readSectors(0, 16 * kCylinder), beforeDisk);
}

TEST_F(MenuTestEntry, BAndReturnBootNothingAndWWritesWhileTheOptionSaveFailsWithoutADiskAccess) {
  IplTestMachine machine({specOf(disk_)});
  // Return on entry 2 hides entry 1 and activates entry 2 in memory; B
  // does nothing; W writes that MBR, and the selection, other than the
  // last-booted partition, asks for an option save.
  run(machine, {"down", "b", "ret", "b", "w", "e"});

  const std::string text = printed(machine);
  EXPECT_EQ(text.find("boot ..."), std::string::npos) << "nothing booted";
  EXPECT_EQ(machine.diskCalls(kDiskWrite) + machine.diskCalls(kDiskExtendedWrite), 1u) << "the MBR alone";
  const std::vector<std::uint8_t> mbr = disk_.readSector(0);
  EXPECT_EQ(mbr[0x1BE + 4], 0x16);
  EXPECT_EQ(mbr[0x1CE], 0x80);
  EXPECT_NE(text.find("option save ...option save error"), std::string::npos) << text;
  EXPECT_EQ(machine.pc().wait().waits_us(), (std::vector<std::uint32_t>{kMenuUnit_us, kMenuUnit_us, 3 * kMenuUnit_us}));
  for (const platform::BiosCall& call : machine.pc().calls().of(kDiskInterrupt, kDiskRead)) {
    EXPECT_NE(call.in.cx, 0x0003) << "no check read of sector 3";
  }
}

}  // namespace
}  // namespace kavrex::test

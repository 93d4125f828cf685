// --boot through the real binary: disks installed by kavrex's own V1 and V2
// inst, powered on with key names on standard input (Shift held from
// power-on, a key after a wait during the countdown); the printout at the
// key wait after the last key; a failed write of the menu's, which fails
// the run; the option refused beside a command word.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/option_sector.hpp"
#include "common/v2_layout.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

constexpr std::uint32_t kCylinder = 16 * 63;
constexpr std::uint64_t kDiskSectors = 20 * kCylinder;

TEST(BootCli, AV1InstallOfTheToolBootsWithScriptedKeys) {
  TempDir dir;
  DiskImage disk(dir / "disk.img", kDiskSectors);
  disk.setPrimary(0, PrimarySpec{.type = 0x0B, .startLba = kCylinder, .sizeSectors = 2 * kCylinder, .active = true});
  disk.setPrimary(1, PrimarySpec{.type = 0x83, .startLba = 3 * kCylinder, .sizeSectors = 2 * kCylinder});
  disk.placeBootSector(kCylinder, fixturePbr());
  disk.placeBootSector(3 * kCylinder, fixturePbr());
  const std::string image = disk.path().string();
  ASSERT_EQ(runKavrex({"--hdd", image, "V1", "inst"}, "y\n").exitCode, 0);

  const KavrexResult waiting = runKavrex({"--hdd", image, "--boot"}, "down\n");
  EXPECT_EQ(waiting.exitCode, 5) << waiting.err;
  std::string screen = "\n\n\n\n    A#11 0B\n   * #12 83\n     #13 00\n     #14 00\n";
  screen += std::string(25 - 8, '\n');
  EXPECT_EQ(waiting.out, screen);

  const KavrexResult started = runKavrex({"--hdd", image, "--boot"}, "down enter");
  EXPECT_EQ(started.exitCode, 0) << started.err;
  EXPECT_EQ(started.out, "started the boot sector at LBA 3024 of HDD#1 (partition 2) with DL = 80h\n");
  EXPECT_EQ(started.err, "");
}

// A V2 install of the tool whose option bytes (outside the checksum) are
// set on the disk as the option editor would save them.
std::string v2InstallWithOptions(const TempDir& dir, std::uint8_t menuDisplay, std::uint8_t autoBootSeconds) {
  DiskImage disk(dir / "v2.img", kDiskSectors);
  disk.setPrimary(0, PrimarySpec{.type = 0x06, .startLba = kCylinder, .sizeSectors = 2 * kCylinder, .active = true});
  disk.setPrimary(1, PrimarySpec{.type = 0x83, .startLba = 3 * kCylinder, .sizeSectors = 2 * kCylinder});
  disk.placeBootSector(kCylinder, fixturePbr());
  disk.placeBootSector(3 * kCylinder, fixturePbr());
  const std::string image = disk.path().string();
  EXPECT_EQ(runKavrex({"--hdd", image, "inst"}, "y\ny\n").exitCode, 0);
  std::vector<std::uint8_t> options = disk.readSector(1);
  options[optionSectorOffset(v2::menuDisplay)] = menuDisplay;
  options[optionSectorOffset(v2::autoBootSeconds)] = autoBootSeconds;
  disk.writeSector(1, options);
  return image;
}

const std::string kAutoBooted = "started the boot sector at LBA 1008 of HDD#1 (partition 1) with DL = 80h\n";

// "display boot partition menu" at "shift key": without Shift the active
// partition boots at once; "hold shift" holds it from power-on, and the
// menu comes up.
TEST(BootCli, HoldShiftBringsUpAMenuThatWaitsForShift) {
  TempDir dir;
  const std::string image = v2InstallWithOptions(dir, 1, 0);

  const KavrexResult unheld = runKavrex({"--hdd", image, "--boot"}, "");
  EXPECT_EQ(unheld.exitCode, 0) << unheld.err;
  EXPECT_EQ(unheld.out, kAutoBooted);

  const KavrexResult held = runKavrex({"--hdd", image, "--boot"}, "hold shift\n");
  EXPECT_EQ(held.exitCode, 5) << held.err;
  EXPECT_NE(held.out.find("Quorvane IPL Ver 2.01"), std::string::npos) << held.out;
  EXPECT_NE(held.out.find("   *A#11 06"), std::string::npos) << held.out;
}

// A 5-second countdown: keys typed before it are discarded and the auto
// boot comes; "wait 1" puts the key after the first second of virtual
// time, where it stops the countdown and moves the selection.
TEST(BootCli, AKeyAfterAWaitLandsDuringTheCountdownAndStopsIt) {
  TempDir dir;
  const std::string image = v2InstallWithOptions(dir, 0, 5);

  const KavrexResult early = runKavrex({"--hdd", image, "--boot"}, "down\n");
  EXPECT_EQ(early.exitCode, 0) << early.err;
  EXPECT_EQ(early.out, kAutoBooted);

  const KavrexResult during = runKavrex({"--hdd", image, "--boot"}, "wait 1\ndown\n");
  EXPECT_EQ(during.exitCode, 5) << during.err;
  EXPECT_NE(during.out.find("    A#11 06\n   * #12 83"), std::string::npos) << during.out;
  EXPECT_EQ(during.out.find("started"), std::string::npos) << during.out;
}

std::vector<char> firstSector(const std::string& image) {
  std::vector<char> sector(512);
  std::ifstream(image, std::ios::binary).read(sector.data(), static_cast<std::streamsize>(sector.size()));
  return sector;
}

// A write of the menu that fails fails the run, whatever its end: the keys
// running out after [W] (5 without the fault), or the partition that
// Return starts after its option save failed (0 without). One line on
// standard error names the sector; the screen and the hand-off line are
// what the menu left.
TEST(BootCli, AFailedWriteOfTheMenuEndsWith1AndNamesTheSector) {
  const std::string started = "started the boot sector at LBA 3024 of HDD#1 (partition 2) with DL = 80h\n";
  const std::string writeError = "\n    partition-tables write error\n";
  struct Case {
    const char* name;
    std::vector<std::string> faults;
    std::string keys;
    int exitCode;
    std::string handOff;  // the whole of standard output; empty: the screen is printed
    bool writeErrorShown;
    bool mbrWritten;
    std::string errAfterImage;  // standard error after "kavrex: HDD#1 (IMAGE"; empty: nothing
  };
  const std::vector<Case> cases = {
      {"W writes", {}, "a w", 5, "", false, true, ""},
      {"W with a write fault", {"--fault", "write@0"}, "a w", 1, "", true, false,
       "): sector 0 could not be written, so the boot code's write failed\n"},
      {"Return boots", {}, "down enter", 0, started, false, true, ""},
      {"Return boots after its option save failed", {"--fault", "write@1"}, "down enter", 1, started, false, true,
       "): sector 1 could not be written, so the boot code's write failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string image = v2InstallWithOptions(dir, 0, 0);
    const std::vector<char> mbr = firstSector(image);
    std::vector<std::string> args = {"--hdd", image};
    args.insert(args.end(), c.faults.begin(), c.faults.end());
    args.push_back("--boot");

    const KavrexResult run = runKavrex(args, c.keys);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err, c.errAfterImage.empty() ? "" : "kavrex: HDD#1 (" + image + c.errAfterImage);
    if (c.handOff.empty()) {
      EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 25) << run.out;
      EXPECT_EQ(run.out.find(writeError) != std::string::npos, c.writeErrorShown) << run.out;
    } else {
      EXPECT_EQ(run.out, c.handOff);
    }
    EXPECT_EQ(firstSector(image) != mbr, c.mbrWritten);
  }
}

TEST(BootCli, HelpListsItAndACommandBesideItIsRefused) {
  const KavrexResult help = runKavrex({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("  --boot [fd]"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("its writes go to the drives"), std::string::npos) << help.out;

  const KavrexResult refused = runKavrex({"--boot", "view"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "kavrex: --boot runs no command: leave out \"view\"\n");
}

}  // namespace
}  // namespace kavrex::test

// The fixture boot sectors on both PCs: run by the in-process PC and by
// SeaBIOS under QEMU, they must leave the same port E9h bytes and the same
// screen rows. This covers what plain key echoes do not: keys typed with
// Shift held, a boot from the diskette, the numbering of several hard disks
// (an absent one included), and a loader's hand-off to a partition boot
// sector (C/H/S on the default geometry, DL, DS:SI).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/bios/bios_disk.hpp"
#include "platform/bios/keyboard.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/pc/pc.hpp"
#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;
namespace keys = platform::keys;

constexpr std::uint64_t kDiskSectors = 16384;   // 8 MiB: 16 x 63 on both PCs
constexpr std::uint64_t kFloppySectors = 2880;  // 1.44 MB
constexpr std::uint32_t kCylinderSectors = 16 * 63;
constexpr auto kReportTimeout = 20s;

struct Outcome {
  std::vector<std::string> screen;
  std::string port;
};

platform::DriveSpec driveOf(const DiskImage& image) {
  platform::DriveSpec setup;
  setup.path = image.path().string();
  return setup;
}

// Runs a power-on of `drive` in the in-process PC with scripted keys; the
// run must end for `expected`.
Outcome runInProcess(const platform::DriveConfig& config, std::uint8_t drive,
                     const std::vector<platform::Key>& typed, platform::StopReason expected) {
  platform::DriveMap drives(config, stderr);
  platform::BiosDisk bios(drives);
  platform::Pc pc(bios);
  pc.setContinueAfterHandOff(true);  // a loader's boot sector reports too
  for (const platform::Key& key : typed) pc.keyboard().push(key);
  const platform::RunResult result = pc.powerOn(drive);
  EXPECT_EQ(result.reason, expected) << result.error;
  return Outcome{pc.video().rows(), pc.debugPort()};
}

Outcome outcomeOf(qemu::QemuMachine& machine) { return Outcome{machine.screen(), machine.debugOutput()}; }

// The rows from `first` on of one screen against the same number of rows
// from row 0 of the other.
void expectSameRows(const std::vector<std::string>& real, std::size_t first,
                    const std::vector<std::string>& emulated) {
  ASSERT_EQ(real.size(), emulated.size());
  for (std::size_t row = first; row < real.size(); ++row) {
    EXPECT_EQ(real[row], emulated[row - first]) << "SeaBIOS row " << row;
  }
}

class FixtureMbrCompareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qemu::qemuAvailable())
        << "qemu-system-i386 is missing: install qemu-system-x86 and seabios (scripts/setup.sh)";
  }

  test::TempDir dir_;
};

TEST_F(FixtureMbrCompareTest, KeysTypedWithShiftHeldEchoTheSame) {
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  disk.installMbrCode(test::loadFixture("fixture_mbr"));
  disk.writeSector(1, std::vector<std::uint8_t>{'S', 'H', 'I', 'F', 'T', 0x20, 0x7F, 0x80});

  const Outcome emulated = runInProcess(
      {{driveOf(disk)}, std::nullopt}, 0x80,
      {keys::forCharacter('a'), keys::withShift(keys::forCharacter('c')),
       keys::withShift(keys::forCharacter('5')), keys::withShift(keys::enter),
       keys::forCharacter('z')},
      platform::StopReason::keyWaitEmpty);

  qemu::QemuOptions options;
  options.hardDisks = {disk.path()};
  qemu::QemuMachine machine(options);
  ASSERT_TRUE(machine.waitForDebugOutput("lba1=", kReportTimeout)) << machine.log();
  // The fixture reads the Shift state after each key, so Shift changes only
  // once the keys before it have been echoed.
  machine.sendKey("a");
  ASSERT_TRUE(machine.waitForDebugOutput("'a'\r\n", kReportTimeout)) << machine.debugOutput();
  machine.holdShift(true);
  for (const char* qcode : {"c", "5", "ret"}) machine.sendKey(qcode);
  ASSERT_TRUE(machine.waitForDebugOutput("key scan=1C char=0D shift=02\r\n", kReportTimeout))
      << machine.debugOutput();
  machine.holdShift(false);
  machine.sendKey("z");
  // Waiting for the whole of the other PC's bytes: a mismatch shows below.
  machine.waitForDebugOutput(emulated.port, kReportTimeout);
  const Outcome real = outcomeOf(machine);

  EXPECT_EQ(emulated.port,
            "fixture MBR dl=80\r\n"
            "lba1=53 48 49 46 54 20 7F 80\r\n"
            "key scan=1E char=61 shift=00 'a'\r\n"
            "key scan=2E char=43 shift=02 'C'\r\n"
            "key scan=06 char=25 shift=02 '%'\r\n"
            "key scan=1C char=0D shift=02\r\n"
            "key scan=2C char=7A shift=00 'z'\r\n");
  EXPECT_EQ(real.port, emulated.port);
  expectSameRows(real.screen, 0, emulated.screen);
}

TEST_F(FixtureMbrCompareTest, DisketteBootReadsTheDisketteTheSame) {
  DiskImage floppy(dir_ / "floppy.img", kFloppySectors, {.heads = 2, .sectorsPerTrack = 18});
  floppy.writeSector(0, test::loadFixture("fixture_mbr"));
  floppy.writeSector(1, std::vector<std::uint8_t>{'F', 'D', 0x01, 0x02});

  const Outcome emulated = runInProcess({{}, driveOf(floppy)}, 0x00, {keys::escape},
                                        platform::StopReason::keyWaitEmpty);

  qemu::QemuOptions options;
  options.floppy = floppy.path();
  options.bootFromFloppy = true;
  qemu::QemuMachine machine(options);
  ASSERT_TRUE(machine.waitForDebugOutput("lba1=", kReportTimeout)) << machine.log();
  machine.sendKey("esc");
  machine.waitForDebugOutput(emulated.port, kReportTimeout);  // a mismatch shows below
  const Outcome real = outcomeOf(machine);

  EXPECT_EQ(emulated.port,
            "fixture MBR dl=00\r\nlba1=46 44 01 02 00 00 00 00\r\nkey scan=01 char=1B shift=00\r\n");
  EXPECT_EQ(real.port, emulated.port);
  expectSameRows(real.screen, 0, emulated.screen);
}

TEST_F(FixtureMbrCompareTest, EveryHardDiskNumberReachesTheSameImage) {
  std::vector<DiskImage> disks;
  platform::DriveConfig config;
  qemu::QemuOptions options;
  for (const char* name : {"first.img", "second.img", "third.img"}) {
    disks.emplace_back(dir_ / name, kDiskSectors);
    const auto index = static_cast<std::uint8_t>(disks.size() - 1);
    disks.back().writeSector(1, std::vector<std::uint8_t>{'H', 'D', static_cast<std::uint8_t>(index)});
    config.hardDisks.push_back(driveOf(disks.back()));
    options.hardDisks.push_back(disks.back().path());
  }
  disks.front().installMbrCode(test::loadFixture("fixture_drives"));

  const Outcome emulated = runInProcess(config, 0x80, {}, platform::StopReason::halted);

  qemu::QemuMachine machine(options);
  ASSERT_TRUE(machine.waitForDebugOutput("drives done\r\n", kReportTimeout)) << machine.log();
  const Outcome real = outcomeOf(machine);

  // Drive 83h is absent: the status of the failed read must agree as well.
  EXPECT_EQ(emulated.port,
            "drive 80 lba1=48 44 00 00 00 00 00 00\r\n"
            "drive 81 lba1=48 44 01 00 00 00 00 00\r\n"
            "drive 82 lba1=48 44 02 00 00 00 00 00\r\n"
            "drive 83 lba1 read error ah=01\r\n"
            "drives done\r\n");
  EXPECT_EQ(real.port, emulated.port);
  expectSameRows(real.screen, 0, emulated.screen);
}

TEST_F(FixtureMbrCompareTest, ChainLoaderHandsOffToThePartitionBootSectorTheSame) {
  // Partitions end on cylinder boundaries, so QEMU, left to guess, takes
  // 16 x 63 from the table, the geometry the in-process PC gives 8 MiB.
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  disk.setPrimary(0, {.type = 0x0C, .startLba = kCylinderSectors, .sizeSectors = kCylinderSectors,
                      .active = false});
  disk.setPrimary(1, {.type = 0x06, .startLba = 2 * kCylinderSectors,
                      .sizeSectors = 14 * kCylinderSectors, .active = true});
  disk.installMbrCode(test::loadFixture("fixture_chain"));
  disk.placeBootSector(kCylinderSectors, test::fixturePbr(0x80, 0x80));
  disk.placeBootSector(2 * kCylinderSectors, test::fixturePbr(0x80, 0x00));

  const Outcome emulated =
      runInProcess({{driveOf(disk)}, std::nullopt}, 0x80, {}, platform::StopReason::halted);

  qemu::QemuOptions options;
  options.hardDisks = {disk.path()};
  qemu::QemuMachine machine(options);
  ASSERT_TRUE(machine.waitForDebugOutput("PBR entry=", kReportTimeout)) << machine.log();
  machine.waitForDebugOutput(emulated.port, kReportTimeout);  // a mismatch shows below
  const Outcome real = outcomeOf(machine);

  // LBA 2016 (7E0h) is C/H/S 2/0/1 on 16 x 63; the end 16127 is 15/15/63.
  EXPECT_EQ(emulated.port,
            "chain MBR\r\n"
            "PBR lba=000007E0 dl=80 si=07CE ds=0000 b24=80 b40=00\r\n"
            "PBR entry=80 00 01 02 06 0F 3F 0F E0 07 00 00 20 37 00 00\r\n");
  EXPECT_EQ(real.port, emulated.port);
  // SeaBIOS's banner stays above the loader's lines, which the loader does
  // not clear: compare from the row where the loader began.
  std::size_t first = 0;
  while (first < real.screen.size() && real.screen[first].rfind("chain MBR", 0) != 0) ++first;
  ASSERT_LT(first, real.screen.size()) << qemu::screenText(real.screen);
  expectSameRows(real.screen, first, emulated.screen);
}

}  // namespace
}  // namespace kavrex

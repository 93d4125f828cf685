// The QEMU harness itself: SeaBIOS boots the fixture sectors from images built
// by the test image builder, the screen and port E9h show their reports,
// keys reach them, and the machine is bounded in time and torn down.

#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/deadline_check.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

constexpr std::uint64_t kDiskSectors = 16384;   // 8 MiB
constexpr std::uint64_t kFloppySectors = 2880;  // 1.44 MB
constexpr auto kBootTimeout = 20s;
constexpr auto kKeyTimeout = 10s;

QemuOptions bootDisk(const DiskImage& disk) {
  QemuOptions options;
  options.hardDisks = {disk.path()};
  options.hardDiskGeometries = {disk.geometry()};
  return options;
}

std::string screenRow(std::string text) {
  text.resize(kScreenColumns, ' ');
  return text;
}

class QemuHarnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qemuAvailable())
        << "qemu-system-i386 is missing: install qemu-system-x86 and seabios (scripts/setup.sh)";
  }

  // A disk whose MBR is the fixture MBR and whose LBA 1 starts with "HELLOxyz".
  void makeEchoDisk(DiskImage& image) {
    image.installMbrCode(test::loadFixture("fixture_mbr"));
    const std::array<std::uint8_t, 8> marker{'H', 'E', 'L', 'L', 'O', 'x', 'y', 'z'};
    image.writeSector(1, marker);
  }

  test::TempDir dir_;
};

TEST_F(QemuHarnessTest, FixtureMbrReportsOnScreenAndPortAndEchoesKeys) {
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  makeEchoDisk(disk);
  QemuMachine machine(bootDisk(disk));

  ASSERT_TRUE(machine.waitForDebugOutput("lba1=", kBootTimeout)) << machine.log();
  // The fixture cleared SeaBIOS's banner: its lines are the top rows.
  ASSERT_TRUE(machine.waitForScreenText("lba1=48 45 4C 4C 4F 78 79 7A", kBootTimeout));
  auto rows = machine.screen();
  EXPECT_EQ(rows[0], screenRow("fixture MBR dl=80"));
  EXPECT_EQ(rows[1], screenRow("lba1=48 45 4C 4C 4F 78 79 7A"));

  machine.sendKey("a");
  EXPECT_TRUE(machine.waitForDebugOutput("key scan=1E char=61 shift=00 'a'\r\n", kKeyTimeout))
      << machine.debugOutput();
  machine.sendKey("ret");
  EXPECT_TRUE(machine.waitForDebugOutput("key scan=1C char=0D shift=00\r\n", kKeyTimeout));
  machine.sendShiftedKey("b");
  EXPECT_TRUE(machine.waitForDebugOutput("key scan=30 char=42", kKeyTimeout));
  machine.holdShift(true);
  machine.sendKey("c");
  EXPECT_TRUE(machine.waitForDebugOutput("key scan=2E char=43 shift=02 'C'\r\n", kKeyTimeout))
      << machine.debugOutput();
  machine.holdShift(false);
  machine.sendKey("d");
  EXPECT_TRUE(machine.waitForDebugOutput("key scan=20 char=64 shift=00 'd'\r\n", kKeyTimeout))
      << machine.debugOutput();

  EXPECT_TRUE(machine.waitForScreenText("key scan=20 char=64 shift=00 'd'", kKeyTimeout));
  rows = machine.screen();
  EXPECT_EQ(rows[2], screenRow("key scan=1E char=61 shift=00 'a'"));
  EXPECT_EQ(machine.debugOutput().substr(0, 19), "fixture MBR dl=80\r\n");
}

TEST_F(QemuHarnessTest, ChainMbrHandsTheActiveEntryToTheFixturePbr) {
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  disk.setPrimary(0, {.type = 0x0B, .startLba = 63, .sizeSectors = 1985, .active = false});
  disk.setPrimary(1, {.type = 0x06, .startLba = 2048, .sizeSectors = 8192, .active = true});
  disk.installMbrCode(test::loadFixture("fixture_chain"));
  disk.placeBootSector(63, test::fixturePbr());
  disk.placeBootSector(2048, test::fixturePbr(0x80, 0x00));
  QemuMachine machine(bootDisk(disk));

  ASSERT_TRUE(machine.waitForDebugOutput("PBR entry=", kBootTimeout))
      << machine.debugOutput() << screenText(machine.screen());
  ASSERT_TRUE(machine.waitForDebugOutput("\r\n", kKeyTimeout));
  // The second entry (at 07CEh of the moved MBR), as the image builder wrote it:
  // LBA 2048 on 16 heads x 63 sectors is C/H/S 2/0/33, the end 10239 is 10/2/34.
  EXPECT_TRUE(machine.waitForDebugOutput(
      "chain MBR\r\n"
      "PBR lba=00000800 dl=80 si=07CE ds=0000 b24=80 b40=00\r\n"
      "PBR entry=80 00 21 02 06 02 22 0A 00 08 00 00 00 20 00 00\r\n",
      kKeyTimeout))
      << machine.debugOutput();
  EXPECT_TRUE(machine.waitForScreenText("PBR lba=00000800 dl=80 si=07CE", kKeyTimeout));
}

TEST_F(QemuHarnessTest, SfdiskPartitionedImageBootsThroughRecordedChs) {
  // A real-world table: sfdisk records C/H/S for 255 heads x 63 sectors on an
  // image file. SeaBIOS reports that geometry only above 4 GiB (63 x 128 x
  // 1024 sectors; below it LBA translation gives fewer heads, and the
  // recorded C/H/S would miss), so the sparse image is just over that size.
  constexpr std::uint64_t kLargeDiskSectors = 63ull * 255 * 1024 - 63;
  DiskImage disk(dir_ / "disk.img", kLargeDiskSectors);
  test::partitionWithSfdisk(disk.path(), "label: dos\nstart=2048, size=8192, type=6, bootable\n");
  disk.installMbrCode(test::loadFixture("fixture_chain"));
  disk.placeBootSector(2048, test::fixturePbr());
  QemuOptions options;
  options.hardDisks = {disk.path()};  // QEMU guesses the geometry, as for a user
  QemuMachine machine(options);

  // sfdisk put LBA 2048 at C/H/S 0/32/33.
  EXPECT_TRUE(machine.waitForDebugOutput(
      "PBR lba=00000800 dl=80 si=07BE ds=0000 b24=80 b40=80\r\nPBR entry=80 20 21 00 06",
      kBootTimeout))
      << machine.debugOutput() << machine.log();
}

TEST_F(QemuHarnessTest, ChainMbrStartsARealSyslinuxVolume) {
  // A real loader after the hand-off: SYSLINUX finds ldlinux.sys through
  // its hidden sectors field and DL, and shows its banner and prompt.
  constexpr std::uint32_t kCylinder = 16 * 63;
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  disk.setPrimary(0, {.type = 0x06, .startLba = 2 * kCylinder, .sizeSectors = 14 * kCylinder,
                      .active = true});
  test::formatFat(disk, 2 * kCylinder, 14 * kCylinder, 16);
  test::installSyslinux(disk, 2 * kCylinder);
  disk.installMbrCode(test::loadFixture("fixture_chain"));
  QemuMachine machine(bootDisk(disk));

  EXPECT_TRUE(machine.waitForScreenText("boot:", kBootTimeout)) << screenText(machine.screen());
  EXPECT_TRUE(machine.waitForScreenText("SYSLINUX", kKeyTimeout));
  EXPECT_EQ(machine.debugOutput(), "chain MBR\r\n");
}

TEST_F(QemuHarnessTest, FloppyBootsWithDriveZeroBesideAHardDisk) {
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  makeEchoDisk(disk);
  DiskImage floppy(dir_ / "floppy.img", kFloppySectors, {.heads = 2, .sectorsPerTrack = 18});
  floppy.writeSector(0, test::loadFixture("fixture_mbr"));
  const std::array<std::uint8_t, 2> marker{0xF1, 0x0F};
  floppy.writeSector(1, marker);
  QemuOptions options = bootDisk(disk);
  options.floppy = floppy.path();
  options.bootFromFloppy = true;
  QemuMachine machine(options);

  EXPECT_TRUE(machine.waitForDebugOutput("fixture MBR dl=00\r\nlba1=F1 0F 00 00 00 00 00 00\r\n",
                                         kBootTimeout))
      << machine.debugOutput() << machine.log();
}

TEST_F(QemuHarnessTest, HardDisksTakeBiosNumbersInTheOrderGiven) {
  std::vector<DiskImage> disks;
  QemuOptions options;
  for (const char* name : {"first.img", "second.img", "third.img"}) {
    disks.emplace_back(dir_ / name, kDiskSectors);
    const auto index = static_cast<std::uint8_t>(disks.size() - 1);
    disks.back().writeSector(1, std::array<std::uint8_t, 2>{'D', static_cast<std::uint8_t>('0' + index)});
    options.hardDisks.push_back(disks.back().path());
  }
  disks.front().installMbrCode(test::loadFixture("fixture_drives"));
  QemuMachine machine(options);

  EXPECT_TRUE(machine.waitForDebugOutput(
      "drive 80 lba1=44 30 00 00 00 00 00 00\r\n"
      "drive 81 lba1=44 31 00 00 00 00 00 00\r\n"
      "drive 82 lba1=44 32 00 00 00 00 00 00\r\n"
      "drive 83 lba1 read error ah=01\r\n"
      "drives done\r\n",
      kBootTimeout))
      << machine.debugOutput() << machine.log();
}

TEST_F(QemuHarnessTest, DeadlineEndsTheRunAndTeardownReapsQemu) {
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  makeEchoDisk(disk);
  QemuOptions options = bootDisk(disk);
  // The deadline counts from QEMU's start, however long that took.
  options.deadline = 3s;
  test::expectDeadlineEndsTheRunAndTeardownReaps<QemuMachine>(options);
}

TEST_F(QemuHarnessTest, DestructorStopsARunningMachine) {
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  makeEchoDisk(disk);
  pid_t pid = -1;
  {
    QemuMachine machine(bootDisk(disk));
    pid = machine.processId();
    ASSERT_TRUE(machine.waitForDebugOutput("lba1=", kBootTimeout));
    EXPECT_TRUE(machine.running());
  }
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// Sets PATH for one scope and puts the old value back.
class PathOverride {
 public:
  explicit PathOverride(const std::string& path) {
    if (const char* old = std::getenv("PATH")) saved_ = old;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathOverride() { ::setenv("PATH", saved_.c_str(), 1); }
  PathOverride(const PathOverride&) = delete;
  PathOverride& operator=(const PathOverride&) = delete;

 private:
  std::string saved_;
};

TEST_F(QemuHarnessTest, WithoutQemuTheMachineSaysWhatToInstall) {
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  makeEchoDisk(disk);
  const PathOverride emptyPath(dir_.path().string());  // a folder without QEMU
  EXPECT_FALSE(qemuAvailable());
  try {
    QemuMachine machine(bootDisk(disk));
    ADD_FAILURE() << "started without QEMU";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("install the Debian packages qemu-system-x86"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace kavrex::qemu

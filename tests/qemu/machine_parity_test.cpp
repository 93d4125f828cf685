// The in-process PC against a real BIOS: the same boot sector, run by the
// emulated PC and by SeaBIOS under QEMU, must leave the same screen and the
// same port E9h bytes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/bios/bios_disk.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/pc/pc.hpp"
#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex {
namespace {

using namespace std::chrono_literals;

// 16384 sectors of 512 bytes make 8 MiB.
constexpr std::uint64_t kDiskSectors = 16384;

// What one run leaves behind, in the same form for both machines: the screen as one string per
// row, and the bytes sent to port E9h.
struct Outcome {
  std::vector<std::string> screen;
  std::string port;
};

// Attaches the image as the only hard disk, drive 80h, and runs until the PC stops by itself. A
// wrong stop reason is recorded as a failure, but the outcome is still returned for the
// comparisons.
Outcome runInProcess(const test::DiskImage& image,
                     platform::StopReason expected = platform::StopReason::halted,
                     const std::vector<platform::Key>& keys = {}) {
  platform::DriveSpec disk;
  disk.path = image.path().string();
  platform::DriveConfig config;
  config.hardDisks.push_back(disk);
  platform::DriveMap drives(config, stderr);
  platform::BiosDisk bios(drives);
  platform::Pc pc(bios);
  // The keys go in before power-on because powerOn returns only once the run is over.
  for (const platform::Key& key : keys) pc.keyboard().push(key);
  const platform::RunResult result = pc.powerOn(0x80);
  EXPECT_EQ(result.reason, expected) << result.error;
  return Outcome{pc.video().rows(), pc.debugPort()};
}

// lastReport must be the last text the boot sector sends: screen and port are read as soon as it
// appears, while QEMU is still running.
Outcome runUnderSeaBios(const test::DiskImage& image, const std::string& lastReport) {
  qemu::QemuOptions options;
  options.hardDisks = {image.path()};
  options.hardDiskGeometries = {image.geometry()};
  qemu::QemuMachine machine(options);
  EXPECT_TRUE(machine.waitForDebugOutput(lastReport, 20s)) << machine.debugOutput() << machine.log();
  return Outcome{machine.screen(), machine.debugOutput()};
}

TEST(MachineParity, TeletypeCursorWaitAndKeyCheckMatchSeaBios) {
  ASSERT_TRUE(qemu::qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)";
  test::TempDir dir;
  test::DiskImage image(dir / "disk.img", kDiskSectors);
  image.installMbrCode(test::loadFixture("machine_console"));

  const Outcome emulated = runInProcess(image);
  const Outcome real = runUnderSeaBios(image, "key=none\r\n");

  // The literal pins the emulated PC, and the next check ties SeaBIOS to it, so an error common to
  // both still fails.
  EXPECT_EQ(emulated.port,
            "mode=03 cols=50\r\nbs=0100\r\nwrap=0303\r\nscroll=1802\r\nwait=00\r\nkey=none\r\n");
  EXPECT_EQ(real.port, emulated.port);
  // The loop indexes both screens by the same row, so unequal sizes must end the test here.
  ASSERT_EQ(real.screen.size(), emulated.screen.size());
  for (std::size_t row = 0; row < real.screen.size(); ++row) {
    EXPECT_EQ(real.screen[row], emulated.screen[row]) << "row " << row;
  }
  EXPECT_EQ(emulated.screen[0].substr(0, 4), "Xbc ");
  // 50h is 80 columns, so "12" fills columns 78 and 79 and "345" continues on the next row.
  EXPECT_EQ(emulated.screen[1].substr(78), "12");
  EXPECT_EQ(emulated.screen[2].substr(0, 4), "345 ");
  // Agrees with scroll=1802 above: row 18h is 24, the bottom one, and column 2 follows the two
  // letters.
  EXPECT_EQ(emulated.screen[24].substr(0, 3), "UU ");
}

TEST(MachineParity, KeysEchoedByABootSectorMatchSeaBios) {
  ASSERT_TRUE(qemu::qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)";
  test::TempDir dir;
  test::DiskImage image(dir / "disk.img", kDiskSectors);
  image.installMbrCode(test::loadFixture("fixture_mbr"));
  image.writeSector(1, std::vector<std::uint8_t>{'P', 'A', 'R', 'I', 'T', 'Y', 0x00, 0xFF});

  namespace keys = platform::keys;
  // This boot sector goes on asking for keys, so the run ends when the five queued ones are used
  // up.
  const Outcome emulated = runInProcess(
      image, platform::StopReason::keyWaitEmpty,
      {keys::forCharacter('q'), keys::enter, keys::up, keys::escape, keys::forCharacter('7')});

  qemu::QemuOptions options;
  options.hardDisks = {image.path()};
  options.hardDiskGeometries = {image.geometry()};
  qemu::QemuMachine machine(options);
  // Keys are sent only after the boot sector has begun its own report, so that they reach it and
  // not the BIOS.
  ASSERT_TRUE(machine.waitForDebugOutput("lba1=", 20s)) << machine.log();
  // Must name the same keys in the same order as the queue above.
  for (const char* qcode : {"q", "ret", "up", "esc", "7"}) machine.sendKey(qcode);
  // 37h is '7', the last key; once its full line is out, the whole port output can be compared.
  EXPECT_TRUE(machine.waitForDebugOutput("char=37 shift=00 '7'\r\n", 20s)) << machine.debugOutput();

  EXPECT_EQ(machine.debugOutput(), emulated.port);
  const std::vector<std::string> real = machine.screen();
  for (std::size_t row = 0; row < real.size(); ++row) {
    EXPECT_EQ(real[row], emulated.screen[row]) << "row " << row;
  }
}

}  // namespace
}  // namespace kavrex

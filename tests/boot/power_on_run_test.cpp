// --boot in the tool's own process, with scripted keys: a V1 install, a V2
// install as far as the block goes (the stage enters the menu, or falls back
// to the active partition when its sectors are damaged), a plain MBR made by
// the real tools, A: as the boot drive, and the boot sectors that are not
// started. Each run ends with the hand-off line, or with the screen printed
// at the key wait after the last key, and gives its exit status.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/bios_disk_calls.hpp"
#include "common/bytes.hpp"
#include "common/option_sector.hpp"
#include "common/v2_layout.hpp"
#include "ipl1/ipl1_image.hpp"
#include "platform/drives/drive_map.hpp"
#include "tests/boot/image_pc.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/text_input.hpp"
#include "tool/commands/power_on.hpp"

namespace kavrex::test {
namespace {

constexpr std::uint32_t kCylinder = 16 * 63;
constexpr std::uint64_t kDiskSectors = 20 * kCylinder;
constexpr std::uint32_t kFirstLba = kCylinder;
constexpr std::uint32_t kSecondLba = 4 * kCylinder;
constexpr int kExitKeysRanOut = 5;

struct BootOutcome {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::string screen;  // as the run left it
};

BootOutcome boot(const std::vector<const DiskImage*>& hardDisks, const std::string& script,
                 std::uint8_t drive = kFirstHardDisk, const DiskImage* floppy = nullptr) {
  TextInput input(script);
  CommandRun run(ImagePc::config(hardDisks, floppy, {}), input.file());
  platform::Pc pc(run.disk);
  const int exitCode = tool::runPowerOn(pc, drive, run.ctx.console);
  return {exitCode, run.out.text(), run.err.text(), pc.video().text()};
}

// 25 lines: these from the top, the rest empty.
std::string screenOf(const std::vector<std::string>& top) {
  std::string screen;
  for (const std::string& line : top) screen += line + '\n';
  for (std::size_t row = top.size(); row < 25; ++row) screen += '\n';
  return screen;
}

std::string startedLine(std::uint32_t lba, const std::string& drive, const std::string& partition, std::uint8_t dl) {
  char line[128];
  std::snprintf(line, sizeof line, "started the boot sector at LBA %u of %s%s with DL = %02Xh\n", lba, drive.c_str(),
                partition.c_str(), dl);
  return line;
}

// Two partitions, the second active, each with the fixture boot sector.
DiskImage twoPartitionDisk(const TempDir& dir, const std::string& name) {
  DiskImage disk(dir / name, kDiskSectors);
  disk.setPrimary(0, PrimarySpec{.type = 0x06, .startLba = kFirstLba, .sizeSectors = 2 * kCylinder});
  disk.setPrimary(1, PrimarySpec{.type = 0x07, .startLba = kSecondLba, .sizeSectors = 2 * kCylinder, .active = true});
  disk.placeBootSector(kFirstLba, fixturePbr());
  disk.placeBootSector(kSecondLba, fixturePbr());
  return disk;
}

// The same with the V1 block in its MBR.
DiskImage v1Disk(const TempDir& dir) {
  DiskImage disk = twoPartitionDisk(dir, "v1.img");
  disk.installMbrCode(images::ipl1Block);
  return disk;
}

TEST(PowerOnRun, AV1InstallShowsItsGridAndStartsThePartitionReturnChose) {
  TempDir dir;
  DiskImage disk = v1Disk(dir);
  const std::vector<std::uint8_t> mbr = disk.readSector(0);

  const BootOutcome waiting = boot({&disk}, "down");
  EXPECT_EQ(waiting.exitCode, kExitKeysRanOut) << waiting.err;
  // The inactive entries' 00h marks print as blanks.
  EXPECT_EQ(waiting.out, screenOf({"", "", "", "", "     #11 06", "    A#12 07", "   * #13 00", "     #14 00"}));
  EXPECT_EQ(disk.readSector(0), mbr) << "moving the selection writes nothing";

  const BootOutcome started = boot({&disk}, "up\nup enter\n");
  EXPECT_EQ(started.exitCode, 0) << started.err;
  EXPECT_EQ(started.out, startedLine(kFirstLba, "HDD#1", " (partition 1)", 0x80));
  std::vector<std::uint8_t> written = mbr;  // Return: the choice active and visible, the rest hidden
  written[0x1BE] = 0x80;
  written[0x1CE] = 0x00;
  written[0x1CE + 4] = 0x17;
  EXPECT_EQ(disk.readSector(0), written);
}

TEST(PowerOnRun, AV1BlockOnADisketteStartsAHardDiskPartition) {
  TempDir dir;
  DiskImage hardDisk = twoPartitionDisk(dir, "hdd.img");
  DiskImage floppy(dir / "fd.img", 2880, ImageGeometry{.heads = 2, .sectorsPerTrack = 18});
  floppy.installMbrCode(images::ipl1Block);

  const BootOutcome outcome = boot({&hardDisk}, "enter", platform::kFloppyDrive, &floppy);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.out, startedLine(kSecondLba, "HDD#1", " (partition 2)", 0x80));
}

TEST(PowerOnRun, AV2InstallReachesItsMenuOrFallsBackWhenDamaged) {
  TempDir dir;
  DiskImage disk = twoPartitionDisk(dir, "v2.img");
  installV2(disk, 0x80);

  const BootOutcome menu = boot({&disk}, "");
  EXPECT_EQ(menu.exitCode, kExitKeysRanOut) << menu.err;
  EXPECT_EQ(menu.out.substr(0, menu.out.find("    key:")),
            kMenuBannerRow + "\n\n     #11 06\n   *A#12 07\n     #13 00\n     #14 00\n\n\n\n\n\n");

  // Return on the active entry: the other one hidden, the table written,
  // the partition started.
  const BootOutcome started = boot({&disk}, "enter");
  EXPECT_EQ(started.exitCode, 0) << started.err;
  EXPECT_EQ(started.out, startedLine(kSecondLba, "HDD#1", " (partition 2)", 0x80));
  EXPECT_EQ(disk.readSector(0)[0x1BE + 4], 0x16);

  // A code byte inside the checksummed range. The stage's sum misses some
  // changes (a flip can leave it equal, depending on the bytes behind it):
  // the first flip from sector 4 of the image on that shows is taken.
  std::vector<std::uint8_t> damaged = preparedV2Segment(0x80);
  for (std::size_t at = v2::OptionSector + 3 * kSectorBytes + 0x40;
       iplChecksumOfSegment(damaged) == load16(damaged, v2::iplChecksum); ++at) {
    damaged = preparedV2Segment(0x80);
    damaged[at] ^= 0xFF;
  }
  writeV2Install(disk, damaged);
  const BootOutcome fallback = boot({&disk}, "");
  EXPECT_EQ(fallback.exitCode, 0) << fallback.err;
  EXPECT_EQ(fallback.out, startedLine(kSecondLba, "HDD#1", " (partition 2)", 0x80));
  EXPECT_NE(fallback.screen.find("extraMBR sector read or checksum error,"), std::string::npos) << fallback.screen;
  EXPECT_NE(fallback.screen.find("bootup default active partition..."), std::string::npos) << fallback.screen;
}

std::vector<std::uint8_t> wholeImage(const DiskImage& disk) {
  return disk.readSectors(0, static_cast<std::uint32_t>(disk.sectors()));
}

// [M] on a cell of disk 2 starts disk 2's MBR with its drive in DL; on
// disk 1 (the menu's own stage) and on an MBR without 55h AAh it says
// "boot fail, bootable partition" and the menu waits for the next key.
// No run writes a sector.
TEST(PowerOnRun, MStartsTheMbrOfTheSelectedDiskButNotDiskOnesOwn) {
  TempDir dir;
  DiskImage first = twoPartitionDisk(dir, "v2.img");
  installV2(first, 0x80);
  DiskImage second = twoPartitionDisk(dir, "second.img");
  DiskImage unsignedSecond = twoPartitionDisk(dir, "unsigned.img");
  std::vector<std::uint8_t> mbr = unsignedSecond.readSector(0);
  mbr[510] = 0x00;
  mbr[511] = 0x00;
  unsignedSecond.writeSector(0, mbr);
  const std::vector<std::uint8_t> firstBefore = wholeImage(first);
  const std::vector<std::uint8_t> secondBefore = wholeImage(second);

  const BootOutcome started = boot({&first, &second}, "right m");
  EXPECT_EQ(started.exitCode, 0) << started.err;
  EXPECT_EQ(started.out, "started the MBR of HDD#2 with DL = 81h\n");

  const BootOutcome moved = boot({&first, &second}, "down right up m");
  EXPECT_EQ(moved.out, "started the MBR of HDD#2 with DL = 81h\n") << "any cell of the disk";

  struct Refusal {
    const char* name;
    const DiskImage* second;
    const char* keys;
  };
  for (const Refusal& c : {Refusal{"disk 1", &second, "m"}, Refusal{"an unsigned MBR", &unsignedSecond, "right m"}}) {
    const BootOutcome refused = boot({&first, c.second}, c.keys);
    EXPECT_EQ(refused.exitCode, kExitKeysRanOut) << c.name << ": " << refused.err;
    EXPECT_NE(refused.out.find("    boot fail, bootable partition"), std::string::npos) << c.name << refused.out;
    EXPECT_NE(refused.out.find("    key: [A] change active"), std::string::npos) << c.name << ": the menu stays\n"
                                                                              << refused.out;
  }
  EXPECT_EQ(wholeImage(first), firstBefore);
  EXPECT_EQ(wholeImage(second), secondBefore);
  EXPECT_EQ(unsignedSecond.readSector(0), mbr);
}

TEST(PowerOnRun, APlainMbrMadeByTheRealToolsStartsTheActivePartitionByItsLba) {
  TempDir dir;
  DiskImage disk(dir / "plain.img", kDiskSectors);
  partitionWithSfdisk(disk.path(), "label: dos\n2048,4096,83\n8192,4096,6,*\n");
  disk.installMbrCode(syslinuxMbrCode());
  disk.placeBootSector(8192, fixturePbr());

  const BootOutcome outcome = boot({&disk}, "");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.out, startedLine(8192, "HDD#1", " (partition 2)", 0x80));
}

TEST(PowerOnRun, WhatCannotStartIsNotStarted) {
  TempDir dir;
  DiskImage disk = v1Disk(dir);
  std::vector<std::uint8_t> unsignedMbr = disk.readSector(0);
  unsignedMbr[510] = 0x00;
  unsignedMbr[511] = 0x00;
  disk.writeSector(0, unsignedMbr);

  const BootOutcome noSignature = boot({&disk}, "enter");
  EXPECT_EQ(noSignature.exitCode, 1);
  EXPECT_EQ(noSignature.out, "the boot sector of drive 80h lacks the signature 55h AAh: not started\n");
  EXPECT_EQ(disk.readSector(0), unsignedMbr);

  const BootOutcome noFloppy = boot({&disk}, "", platform::kFloppyDrive);
  EXPECT_EQ(noFloppy.exitCode, 1);
  EXPECT_EQ(noFloppy.out.rfind("the boot sector of drive 00h could not be read", 0), 0u) << noFloppy.out;
}

TEST(PowerOnRun, AnUnknownKeyNameStopsTheRunBeforeTheBoot) {
  TempDir dir;
  DiskImage disk = v1Disk(dir);
  const std::vector<std::uint8_t> mbr = disk.readSector(0);

  const BootOutcome outcome = boot({&disk}, "enter retrun");
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "kavrex: unknown key name \"retrun\" in the key script (names: up down left right enter esc "
            "shift+a, one character, hold shift, release shift, wait SECONDS)\n");
  EXPECT_EQ(disk.readSector(0), mbr);
}

TEST(PowerOnRun, ABootCodeThatStopsOnAFaultShowsItsScreenAndTheFault) {
  TempDir dir;
  DiskImage disk(dir / "disk.img", kDiskSectors);
  // Prints "no OS" and halts, as a plain MBR does when nothing is active.
  const std::vector<std::uint8_t> code = {
      0xBE, 0x10, 0x7C,  // mov si, text
      0xAC,              // lodsb
      0x84, 0xC0,        // test al, al
      0x74, 0x06,        // jz halt
      0xB4, 0x0E,        // mov ah, 0Eh
      0xCD, 0x10,        // int 10h
      0xEB, 0xF5,        // jmp lodsb
      0xF4,              // halt: hlt
      0x90,              // (pad to 7C10h)
      'n', 'o', ' ', 'O', 'S', 0x00,
  };
  disk.installMbrCode(code);

  const BootOutcome outcome = boot({&disk}, "");
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.out, screenOf({"no OS"}) + "the boot code stopped: halted by HLT at 0000:7C0E\n");
}

TEST(PowerOnRun, WhatABootCodeWritesToVideoMemoryIsOnTheScreen) {
  TempDir dir;
  DiskImage disk(dir / "disk.img", kDiskSectors);
  disk.installMbrCode(loadFixture("video_memory"));  // "Hi" straight into B800:0000, then a key wait

  const BootOutcome outcome = boot({&disk}, "");
  EXPECT_EQ(outcome.exitCode, kExitKeysRanOut);
  EXPECT_EQ(outcome.out, screenOf({"Hi"}));
}

}  // namespace
}  // namespace kavrex::test

// What the tool's V1 installs leave on a disk boots on a real BIOS (SeaBIOS
// under QEMU): inst with a systemID= table onto the hard disk, and fdinst
// onto a diskette that SeaBIOS boots from, both written by the real kavrex
// binary.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

constexpr std::uint64_t kDiskSectors = 16384;  // 16 x 63 geometry, as SeaBIOS reports it
constexpr std::uint32_t kCylinder = 16 * 63;
constexpr std::size_t kTableOffset = 0x1BE;
constexpr std::size_t kEntryBytes = 16;
constexpr auto kBootTimeout = 20s;

struct Entry {
  std::uint8_t flag = 0x00;
  std::uint8_t type = 0x00;
};

// Entry j on cylinders 1 + 3j and 2 + 3j, each with the fixture boot sector.
constexpr std::uint32_t startLbaOf(std::size_t entry) {
  return kCylinder * static_cast<std::uint32_t>(1 + 3 * entry);
}

std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

void writeEntries(DiskImage& disk, const std::vector<Entry>& entries) {
  for (std::size_t j = 0; j < entries.size(); ++j) {
    disk.setPrimary(j, {.type = entries[j].type, .startLba = startLbaOf(j), .sizeSectors = 2 * kCylinder,
                        .active = entries[j].flag == 0x80});
    disk.placeBootSector(startLbaOf(j), test::fixturePbr());
  }
}

std::vector<std::uint8_t> entriesOf(const std::vector<std::uint8_t>& mbr) {
  std::vector<std::uint8_t> flagsAndTypes;
  for (std::size_t j = 0; j < 4; ++j) {
    flagsAndTypes.push_back(mbr[kTableOffset + j * kEntryBytes]);
    flagsAndTypes.push_back(mbr[kTableOffset + j * kEntryBytes + 4]);
  }
  return flagsAndTypes;
}

class InstallV1QemuTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)"; }

  test::KavrexResult install(std::vector<std::string> words) {
    words.insert(words.end(), {"--hdd", disk_.path().string(), "--fd", floppy_.path().string()});
    return test::runKavrex(words, "y\n");
  }

  QemuOptions options(bool bootFromFloppy) const {
    QemuOptions result;
    result.hardDisks.push_back(disk_.path());
    result.hardDiskGeometries.push_back(test::ImageGeometry{});
    result.floppy = floppy_.path();
    result.bootFromFloppy = bootFromFloppy;
    return result;
  }

  test::TempDir dir_;
  DiskImage disk_{dir_ / "hdd.img", kDiskSectors};
  DiskImage floppy_{dir_ / "fd.img", 2880, test::ImageGeometry{.heads = 2, .sectorsPerTrack = 18}};
};

// With systemID=07,0C the hide table is 17h 1Ch 00h: Return hides the 0Ch
// entry, leaves the 06h entry's type alone (no longer in the table) and
// boots the selection, whose type 17h becomes 07h.
TEST_F(InstallV1QemuTest, InstWithSystemIdsBootsAndHidesByTheGivenTable) {
  writeEntries(disk_, {{0x00, 0x06}, {0x80, 0x17}, {0x00, 0x0C}});
  const test::KavrexResult installed = install({"V1", "inst", "systemID=07,0C"});
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

  {
    QemuMachine machine(options(false));
    ASSERT_TRUE(machine.waitForScreenText("*A#12 17", kBootTimeout)) << screenText(machine.screen());
    machine.sendKey("ret");
    ASSERT_TRUE(machine.waitForDebugOutput("PBR entry=", kBootTimeout)) << machine.debugOutput();
    const std::string report = "PBR lba=" + hex8(startLbaOf(1)) + " dl=80 si=09D0 ds=0000";
    EXPECT_EQ(machine.debugOutput().rfind(report, 0), 0u) << machine.debugOutput();
  }
  EXPECT_EQ(entriesOf(disk_.readSector(0)),
            (std::vector<std::uint8_t>{0x00, 0x06, 0x80, 0x07, 0x00, 0x1C, 0x00, 0x00}));
}

// The diskette carries the block and the hard disk's table; booted from A:
// it lists the hard disk and starts its partition with DL = 80h.
TEST_F(InstallV1QemuTest, FdinstDisketteBootsTheHardDisksPartition) {
  writeEntries(disk_, {{0x00, 0x07}, {0x80, 0x06}});
  const std::vector<std::uint8_t> diskBefore = disk_.readSectors(0, 64);
  const test::KavrexResult installed = install({"V1", "fdinst"});
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

  {
    QemuMachine machine(options(true));
    ASSERT_TRUE(machine.waitForScreenText("*A#12 06", kBootTimeout)) << screenText(machine.screen());
    machine.sendKey("b");
    ASSERT_TRUE(machine.waitForDebugOutput("PBR entry=", kBootTimeout)) << machine.debugOutput();
    const std::string report = "PBR lba=" + hex8(startLbaOf(1)) + " dl=80 si=09D0 ds=0000";
    EXPECT_EQ(machine.debugOutput().rfind(report, 0), 0u) << machine.debugOutput();
  }
  // B boots without changing an entry; the write-back leaves the disk as it was.
  EXPECT_EQ(disk_.readSectors(0, 64), diskBefore);
}

}  // namespace
}  // namespace kavrex::qemu

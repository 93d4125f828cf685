// The V1 boot block on a real BIOS (SeaBIOS under QEMU) with two hard disks:
// the grid and its first selection, the keys, Return and the write-back, the
// start of the selected partition with DL, SI and the byte-24h patch as the
// fixture boot sector reports them, a second disk without the MBR signature,
// and boot sectors that cannot be started.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/v1_layout.hpp"
#include "ipl1/ipl1_image.hpp"
#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

constexpr std::uint64_t kDiskSectors = 16384;  // 8 MiB: 16 cylinders of 16 heads x 63 sectors
constexpr std::uint32_t kCylinder = 16 * 63;
constexpr std::size_t kTableOffset = 0x1BE;
constexpr std::size_t kEntryBytes = 16;
constexpr auto kBootTimeout = 20s;
// Long enough for a boot sector that was wrongly started to report.
constexpr auto kQuietTime = 2s;

// Entry j starts at cylinder 1 + 3j and ends on a cylinder boundary, so that
// QEMU's geometry guess and the given one agree.
constexpr std::uint32_t startLbaOf(std::size_t entry) {
  return kCylinder * static_cast<std::uint32_t>(1 + 3 * entry);
}

struct Entry {
  std::uint8_t flag = 0x00;
  std::uint8_t type = 0x00;
};

std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

class V1MenuQemuTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)"; }

  // A disk with these entries (one partition a slot, each with the fixture
  // boot sector); the first disk made gets the V1 block.
  DiskImage& addDisk(const std::vector<Entry>& entries, std::uint8_t byte24 = 0x80) {
    const std::string name = "disk" + std::to_string(disks_.size()) + ".img";
    disks_.push_back(std::make_unique<DiskImage>(dir_ / name, kDiskSectors));
    DiskImage& image = *disks_.back();
    for (std::size_t j = 0; j < entries.size(); ++j) {
      image.setPrimary(j, {.type = entries[j].type, .startLba = startLbaOf(j), .sizeSectors = 2 * kCylinder});
      image.placeBootSector(startLbaOf(j), test::fixturePbr(byte24, 0x80));
    }
    std::vector<std::uint8_t> mbr = image.readSector(0);
    for (std::size_t j = 0; j < entries.size(); ++j) mbr[kTableOffset + j * kEntryBytes] = entries[j].flag;
    image.writeSector(0, mbr);
    if (disks_.size() == 1) image.installMbrCode(images::ipl1Block);
    return image;
  }

  QemuOptions options() const {
    QemuOptions result;
    for (const auto& disk : disks_) {
      result.hardDisks.push_back(disk->path());
      result.hardDiskGeometries.push_back(test::ImageGeometry{});
    }
    return result;
  }

  static std::vector<std::uint8_t> withEntries(std::vector<std::uint8_t> mbr,
                                               const std::vector<Entry>& entries) {
    for (std::size_t j = 0; j < entries.size(); ++j) {
      mbr[kTableOffset + j * kEntryBytes] = entries[j].flag;
      mbr[kTableOffset + j * kEntryBytes + 4] = entries[j].type;
    }
    return mbr;
  }

  // The grid's rows 4-7, columns 0-34: the first two disks.
  static std::vector<std::string> gridOf(const std::vector<std::string>& screen) {
    std::vector<std::string> rows;
    for (int r = v1::gridRow; r < v1::gridRow + 4; ++r) rows.push_back(screen[r].substr(0, 35));
    return rows;
  }

  test::TempDir dir_;
  std::vector<std::unique_ptr<DiskImage>> disks_;
};

TEST_F(V1MenuQemuTest, ReturnHidesTheOthersOnBothDisksAndBootsTheSecondWithItsDrive) {
  addDisk({{0x00, 0x06}, {0x00, 0x83}, {0x00, 0x0B}});
  addDisk({{0x00, 0x16}, {0x80, 0x17}});
  const auto mbr1 = disks_[0]->readSector(0);
  const auto mbr2 = disks_[1]->readSector(0);
  {
    QemuMachine machine(options());
    ASSERT_TRUE(machine.waitForScreenText("#24 00", kBootTimeout)) << screenText(machine.screen());
    // The 00h of an inactive entry shows as a blank; the first active entry
    // carries the star.
    const std::string gap(8, ' ');
    const std::vector<std::string> expected = {
        "     #11 06" + gap + "  #21 16" + gap,
        "     #12 83" + gap + "*A#22 17" + gap,
        "     #13 0B" + gap + "  #23 00" + gap,
        "     #14 00" + gap + "  #24 00" + gap,
    };
    EXPECT_EQ(gridOf(machine.screen()), expected) << screenText(machine.screen());

    machine.sendKey("ret");
    ASSERT_TRUE(machine.waitForDebugOutput("PBR entry=", kBootTimeout)) << machine.debugOutput();
    const std::string report = "PBR lba=" + hex8(startLbaOf(1)) + " dl=81 si=0BD0 ds=0000 b24=81 b40=80\r\n";
    EXPECT_EQ(machine.debugOutput().rfind(report, 0), 0u) << machine.debugOutput();
  }
  EXPECT_EQ(disks_[0]->readSector(0),
            withEntries(mbr1, {{0x00, 0x16}, {0x00, 0x83}, {0x00, 0x1B}, {0x00, 0x00}}));
  EXPECT_EQ(disks_[1]->readSector(0),
            withEntries(mbr2, {{0x00, 0x16}, {0x80, 0x07}, {0x00, 0x00}, {0x00, 0x00}}));
}

TEST_F(V1MenuQemuTest, ASecondDiskWithoutTheSignatureIsNeitherListedNorWritten) {
  addDisk({{0x00, 0x07}, {0x80, 0x06}});
  DiskImage& second = addDisk({{0x80, 0x0B}});
  std::vector<std::uint8_t> unsignedMbr = second.readSector(0);
  unsignedMbr[510] = 0x00;
  unsignedMbr[511] = 0x00;
  second.writeSector(0, unsignedMbr);
  const auto mbr1 = disks_[0]->readSector(0);
  {
    QemuMachine machine(options());
    ASSERT_TRUE(machine.waitForScreenText("*A#12 06", kBootTimeout)) << screenText(machine.screen());
    EXPECT_EQ(screenText(machine.screen()).find("#2"), std::string::npos) << screenText(machine.screen());

    machine.sendKey("right");  // nowhere to go
    machine.sendKey("up");
    ASSERT_TRUE(machine.waitForScreenText("* #11 07", kBootTimeout)) << screenText(machine.screen());
    // The A key in either case: active and visible, then inactive and hidden.
    machine.sendKey("a");
    ASSERT_TRUE(machine.waitForScreenText("*A#11 07", kBootTimeout)) << screenText(machine.screen());
    machine.sendShiftedKey("a");
    ASSERT_TRUE(machine.waitForScreenText("* #11 17", kBootTimeout)) << screenText(machine.screen());
    machine.sendKey("ret");
    ASSERT_TRUE(machine.waitForDebugOutput("PBR entry=", kBootTimeout)) << machine.debugOutput();
    const std::string report = "PBR lba=" + hex8(startLbaOf(0)) + " dl=80 si=09C0 ds=0000";
    EXPECT_EQ(machine.debugOutput().rfind(report, 0), 0u) << machine.debugOutput();
  }
  EXPECT_EQ(disks_[0]->readSector(0), withEntries(mbr1, {{0x80, 0x07}, {0x00, 0x16}}));
  EXPECT_EQ(second.readSector(0), unsignedMbr);
}

TEST_F(V1MenuQemuTest, SectorsThatCannotStartKeepTheMenuAndTypesOutsideTheTableAreNotPatched) {
  // Disk 1: an active entry whose boot sector lacks 55h AAh, and one whose
  // start lies beyond the disk's cylinders. Disk 2: a type 04h partition.
  DiskImage& first = addDisk({{0x80, 0x06}, {0x00, 0x07}});
  std::vector<std::uint8_t> blank(512, 0);
  first.writeSector(startLbaOf(0), blank);
  std::vector<std::uint8_t> mbr = first.readSector(0);
  mbr[kTableOffset + kEntryBytes + 1] = 0x00;  // head 0
  mbr[kTableOffset + kEntryBytes + 2] = 0xC1;  // sector 1, cylinder bits 8-9 = 3
  mbr[kTableOffset + kEntryBytes + 3] = 0xE8;  // cylinder 1000
  first.writeSector(0, mbr);
  addDisk({{0x00, 0x04}});

  QemuMachine machine(options());
  ASSERT_TRUE(machine.waitForScreenText("*A#11 06", kBootTimeout)) << screenText(machine.screen());

  machine.sendKey("b");
  EXPECT_FALSE(machine.waitForDebugOutput("PBR", kQuietTime)) << machine.debugOutput();
  EXPECT_TRUE(machine.waitForScreenText("*A#11 06", kBootTimeout)) << screenText(machine.screen());

  machine.sendKey("down");
  ASSERT_TRUE(machine.waitForScreenText("* #12 07", kBootTimeout)) << screenText(machine.screen());
  machine.sendKey("b");
  EXPECT_FALSE(machine.waitForDebugOutput("PBR", kQuietTime)) << machine.debugOutput();
  EXPECT_TRUE(machine.waitForScreenText("* #12 07", kBootTimeout)) << screenText(machine.screen());

  machine.sendKey("up");
  machine.sendKey("right");
  ASSERT_TRUE(machine.waitForScreenText("* #21 04", kBootTimeout)) << screenText(machine.screen());
  machine.sendKey("b");
  ASSERT_TRUE(machine.waitForDebugOutput("PBR entry=", kBootTimeout)) << machine.debugOutput();
  const std::string report = "PBR lba=" + hex8(startLbaOf(0)) + " dl=81 si=0BC0 ds=0000 b24=80 b40=80\r\n";
  EXPECT_EQ(machine.debugOutput().rfind(report, 0), 0u) << machine.debugOutput();
}

}  // namespace
}  // namespace kavrex::qemu

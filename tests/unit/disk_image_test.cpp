// The test image builder: C/H/S values follow the geometry, the extended
// chain reads back through the real sfdisk, boot sectors get their LBA.

#include "tests/support/disk_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "common/boot_sector.hpp"
#include "common/bytes.hpp"
#include "common/partition_entry.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

// At 16 heads and 63 sectors a cylinder has 1008 sectors, so the image ends inside cylinder 16.
constexpr std::uint64_t kDiskSectors = 16384;  // 8 MiB

TEST(DiskImageTest, ChsFollowsTheGeometryAndMarksSectorsBeyondReach) {
  TempDir dir;
  const DiskImage small(dir / "small.img", kDiskSectors);  // 16 x 63
  const DiskImage wide(dir / "wide.img", kDiskSectors, {.heads = 255, .sectorsPerTrack = 63});
  // Points at the image instead of holding it, so one table can mix both geometries; the images
  // must outlive the table.
  struct Case {
    const DiskImage* image;
    std::uint64_t lba;
    Chs chs;
  };
  // Sectors count from 1, heads and cylinders from 0: LBA 62 is sector 63, LBA 63 moves to head 1.
  // On 255 heads, 2048 = 32 * 63 + 32 gives head 32, sector 33. The LBAs near cylinder 1023 lie
  // far past the image's end, so the conversion depends on the geometry alone.
  const std::array<Case, 7> cases{{
      {&small, 0, {0, 0, 1}},
      {&small, 62, {0, 0, 63}},
      {&small, 63, {0, 1, 1}},
      {&small, 1008, {1, 0, 1}},
      {&small, 1024ull * 1008 - 1, {1023, 15, 63}},  // the last sector in reach
      {&small, 1024ull * 1008, {1023, 15, 63}},      // beyond: the same marker
      {&wide, 2048, {0, 32, 33}},                    // as sfdisk places it on 255 heads
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(c.image->chsOf(c.lba), c.chs) << "LBA " << c.lba;
  }
}

// Rebuilds one line of sfdisk's dump: the number directly after the path, start and size
// right-aligned to 12 places. The tests search for it as plain text, so even a different space is
// a mismatch. The line is cut at 159 characters, which bounds the path length.
std::string dumpLine(const DiskImage& image, int number, std::uint64_t start, std::uint64_t size,
                     const char* type, bool bootable = false) {
  std::array<char, 160> line{};
  std::snprintf(line.data(), line.size(), "%s%d : start=%12llu, size=%12llu, type=%s%s\n",
                image.path().c_str(), number, static_cast<unsigned long long>(start),
                static_cast<unsigned long long>(size), type, bootable ? ", bootable" : "");
  return line.data();
}

TEST(DiskImageTest, ExtendedChainReadsBackThroughSfdisk) {
  TempDir dir;
  DiskImage image(dir / "disk.img", kDiskSectors);
  image.setPrimary(0, {.type = 0x06, .startLba = 2048, .sizeSectors = 4096, .active = true});
  // Only gaps and sizes are given; setExtended derives the positions. Tables land at 8192, 9255
  // and 13303, partitions at 8255, 11303 and 13304, and the last one ends at 13803, inside the
  // extended partition.
  const std::array<LogicalSpec, 3> logicals{{
      {.type = 0x07, .sizeSectors = 1000, .gapSectors = 0, .active = false},
      {.type = 0x0B, .sizeSectors = 2000, .gapSectors = 2048, .active = false},
      {.type = 0x06, .sizeSectors = 500, .gapSectors = 1, .active = true},
  }};
  const auto placed =
      image.setExtended(1, {.startLba = 8192, .sizeSectors = 8192, .type = 0x05}, logicals);

  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].tableLba, 8192u);
  EXPECT_EQ(placed[0].startLba, 8192u + 63);  // a gap of 0 is one track
  EXPECT_EQ(placed[1].tableLba, 8192u + 63 + 1000);
  EXPECT_EQ(placed[1].startLba, placed[1].tableLba + 2048);
  EXPECT_EQ(placed[2].tableLba, placed[1].startLba + 2000);
  EXPECT_EQ(placed[2].startLba, placed[2].tableLba + 1);

  const std::string dump = sfdiskDump(image.path());
  EXPECT_NE(dump.find(dumpLine(image, 1, 2048, 4096, "6", true)), std::string::npos) << dump;
  EXPECT_NE(dump.find(dumpLine(image, 2, 8192, 8192, "5")), std::string::npos) << dump;
  // Logical partitions are numbered from 5, however many primary slots are in use.
  EXPECT_NE(dump.find(dumpLine(image, 5, placed[0].startLba, 1000, "7")), std::string::npos) << dump;
  EXPECT_NE(dump.find(dumpLine(image, 6, placed[1].startLba, 2000, "b")), std::string::npos) << dump;
  EXPECT_NE(dump.find(dumpLine(image, 7, placed[2].startLba, 500, "6", true)), std::string::npos)
      << dump;

  // The link of the first table: relative to the extended start, with the
  // absolute C/H/S of the next table; the last table has no link.
  const auto first = image.readSector(placed[0].tableLba);
  // Entry 0 of a chain table describes its own logical partition, entry 1 links to the next table.
  const PartitionEntry link = loadPartitionEntry(first, 1);
  EXPECT_EQ(link.type, kPartitionTypeExtended);
  EXPECT_EQ(link.startLba, placed[1].tableLba - 8192);
  // The link spans the next table's gap and its partition, 4048 sectors, so it ends on that
  // partition's last sector, 13302.
  EXPECT_EQ(link.sizeSectors, 2048u + 2000);
  EXPECT_EQ(link.start, image.chsOf(placed[1].tableLba));
  EXPECT_EQ(link.end, image.chsOf(placed[1].startLba + 2000 - 1));
  EXPECT_TRUE(hasBootSignature(first));
  const auto last = image.readSector(placed[2].tableLba);
  EXPECT_EQ(loadPartitionEntry(last, 1).type, kPartitionTypeEmpty);
  // Unlike a link, a logical partition's start counts from its own table, so a gap of 1 is stored
  // as 1.
  EXPECT_EQ(loadPartitionEntry(last, 0).startLba, 1u);
}

TEST(DiskImageTest, RefusesPartitionsOutsideTheImageOrTheExtendedPartition) {
  TempDir dir;
  DiskImage image(dir / "disk.img", kDiskSectors);
  // 16000 + 1000 = 17000 passes the image's 16384 sectors.
  EXPECT_THROW(image.setPrimary(0, {.type = 0x06, .startLba = 16000, .sizeSectors = 1000, .active = false}),
               std::out_of_range);
  const std::array<LogicalSpec, 1> tooBig{{{.type = 0x06, .sizeSectors = 200, .gapSectors = 0, .active = false}}};
  // The image has room here, but the extended partition has not: the gap of 0 becomes 63 sectors,
  // and 63 + 200 exceeds 100.
  EXPECT_THROW(image.setExtended(1, {.startLba = 8192, .sizeSectors = 100, .type = 0x05}, tooBig),
               std::out_of_range);
}

TEST(DiskImageTest, AFailedSfdiskRunThrowsWithItsMessage) {
  TempDir dir;
  // A try block gives access to the message, which EXPECT_THROW does not. An exception of another
  // type passes the handler by and fails the test.
  try {
    partitionWithSfdisk(dir / "missing.img", "label: dos\nstart=2048, size=100, type=6\n");
    ADD_FAILURE() << "sfdisk accepted a missing image";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("missing.img: sfdisk failed: "), std::string::npos)
        << error.what();
  }
}

TEST(DiskImageTest, BootSectorsKeepTheTableAndGetTheirLba) {
  TempDir dir;
  DiskImage image(dir / "disk.img", kDiskSectors);
  image.setPrimary(0, {.type = 0x06, .startLba = 2048, .sizeSectors = 4096, .active = true});
  const auto tableBefore = image.readSector(0);
  const auto code = loadFixture("fixture_mbr");
  image.installMbrCode(code);
  const auto mbr = image.readSector(0);
  // The range runs to the sector's end, so the two signature bytes after the table must stay as
  // well.
  EXPECT_TRUE(std::equal(mbr.begin() + kPartitionTableOffset, mbr.end(),
                         tableBefore.begin() + kPartitionTableOffset));
  EXPECT_TRUE(std::equal(mbr.begin(), mbr.begin() + kPartitionTableOffset, code.begin()));

  // Two different drive bytes, so that a mix-up of the DOS and FAT32 offsets would show.
  image.placeBootSector(2048, fixturePbr(0x00, 0x81));
  const auto pbr = image.readSector(2048);
  EXPECT_EQ(load32(pbr, kBootSectorHiddenSectorsOffset), 2048u);
  EXPECT_EQ(pbr[kBootSectorDosDriveOffset], 0x00);
  EXPECT_EQ(pbr[kBootSectorFat32DriveOffset], 0x81);
  EXPECT_TRUE(hasBootSignature(pbr));
}

TEST(DiskImageTest, RealFatVolumesRecordTheirLbaAndTheHardDiskDrive) {
  TempDir dir;
  // Both volumes fit without touching: the first ends before 18432, the second starts at 20480 and
  // ends before 130480. FAT32 needs at least 65525 clusters, hence its larger size.
  DiskImage image(dir / "disk.img", 140000);
  struct Case {
    int fatBits;
    std::uint64_t lba;
    std::uint64_t sectors;
    std::size_t driveOffset;  // where this FAT type keeps the drive number
  };
  const std::array<Case, 2> cases{{{16, 2048, 16384, kBootSectorDosDriveOffset},
                                   {32, 20480, 110000, kBootSectorFat32DriveOffset}}};
  for (const Case& c : cases) {
    // Works from LBA and size alone; no partition entry is written first, which leaves sector 0
    // without a signature for the last check.
    formatFat(image, c.lba, c.sectors, c.fatBits);
    const auto boot = image.readSector(c.lba);
    EXPECT_EQ(load32(boot, kBootSectorHiddenSectorsOffset), c.lba) << "FAT" << c.fatBits;
    EXPECT_EQ(boot[c.driveOffset], 0x80) << "FAT" << c.fatBits;
    EXPECT_TRUE(hasBootSignature(boot));
  }
  // Each volume stayed inside its own partition: the MBR is untouched.
  EXPECT_FALSE(hasBootSignature(image.readSector(0)));
}

}  // namespace
}  // namespace kavrex::test

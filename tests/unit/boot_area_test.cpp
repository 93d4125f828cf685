// What an install reads from sectors 1 and 2 before it writes: a partition
// table or a file system on the whole disk, a GPT, the disk identifier.
// Real formatters' sectors are checked end to end by the install tests;
// these cases pin the marks each verdict rests on.

#include "tool/records/boot_area.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "common/bytes.hpp"
#include "common/partition_entry.hpp"
#include "tests/unit/display_test_support.hpp"

namespace kavrex::tool {
namespace {

using test::Sector;

void putText(Sector& sector, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), sector.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A FAT boot sector as formatters write it: jump, BPB, type text, signature.
Sector fatBootSector(std::size_t typeOffset, std::string_view type) {
  Sector sector{};
  sector[0] = 0xEB;
  sector[1] = 0x3C;
  sector[2] = 0x90;
  putText(sector, 3, "mkfs.fat");
  store16(sector, 0x0B, 512);
  sector[0x0D] = 4;  // sectors per cluster
  store16(sector, 0x0E, 4);
  sector[0x10] = 2;  // FATs
  putText(sector, typeOffset, type);
  storeBootSignature(sector);
  return sector;
}

TEST(SectorOne, EachKindByItsMarks) {
  struct Case {
    const char* name;
    Sector sector;
    SectorOneKind kind;
  };
  Sector table = test::tableSector(std::array{test::entry(0x0C, 2048, 8192)});
  Sector blank{};
  Sector unsignedTable = table;
  unsignedTable[0x1FF] = 0x00;
  Sector ntfs{};
  putText(ntfs, 3, "NTFS    ");
  storeBootSignature(ntfs);
  Sector exfat{};
  putText(exfat, 3, "EXFAT   ");
  storeBootSignature(exfat);
  Sector fatWithoutSignature = fatBootSector(0x36, "FAT12   ");
  fatWithoutSignature[0x1FF] = 0x00;
  // MBR code that happens to begin with a short jump and carries no BPB.
  Sector jumpingMbr = table;
  jumpingMbr[0] = 0xEB;
  jumpingMbr[1] = 0x5E;
  jumpingMbr[2] = 0x90;
  // A BPB without the type text a FAT formatter writes is not taken as one.
  Sector bpbWithoutType = fatBootSector(0x36, "");
  const Case cases[] = {
      {"partition table", table, SectorOneKind::partitionTable},
      {"blank", blank, SectorOneKind::noSignature},
      {"table without 55h AAh", unsignedTable, SectorOneKind::noSignature},
      {"FAT16", fatBootSector(0x36, "FAT16   "), SectorOneKind::fatVolume},
      {"FAT32", fatBootSector(0x52, "FAT32   "), SectorOneKind::fatVolume},
      {"FAT without 55h AAh", fatWithoutSignature, SectorOneKind::fatVolume},
      {"NTFS", ntfs, SectorOneKind::ntfsVolume},
      {"exFAT", exfat, SectorOneKind::exfatVolume},
      {"MBR code with a jump", jumpingMbr, SectorOneKind::partitionTable},
      {"BPB without type text", bpbWithoutType, SectorOneKind::partitionTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classifySectorOne(c.sector), c.kind);
  }
}

TEST(SectorOne, GptByItsProtectiveEntryOrItsHeader) {
  const Sector protective = test::tableSector(std::array{test::entry(0xEE, 1, 0xFFFFFFFF)});
  const Sector hybrid = test::tableSector(std::array{test::entry(0x0C, 2048, 8192), test::entry(0xEE, 1, 2047)});
  const Sector dos = test::tableSector(std::array{test::entry(0x0C, 2048, 8192)});
  EXPECT_TRUE(hasGptProtectiveEntry(protective));
  EXPECT_TRUE(hasGptProtectiveEntry(hybrid));
  EXPECT_FALSE(hasGptProtectiveEntry(dos));

  Sector header{};
  putText(header, 0, "EFI PART");
  EXPECT_TRUE(isGptHeader(header));
  header[7] = 'X';
  EXPECT_FALSE(isGptHeader(header));
}

TEST(SectorOne, DiskIdentifierAndEntriesInTheBootArea) {
  Sector mbr = test::tableSector(std::array{test::entry(0x83, 2048, 8192), test::entry(0x06, 13, 100)});
  EXPECT_FALSE(hasDiskIdentifier(mbr));
  mbr[0x1BC] = 0x5A;  // the two bytes behind the identifier count too
  EXPECT_TRUE(hasDiskIdentifier(mbr));
  mbr[0x1BC] = 0x00;
  store32(mbr, 0x1B8, 0x1234ABCD);
  EXPECT_TRUE(hasDiskIdentifier(mbr));
  EXPECT_EQ(diskIdentifierOf(mbr), 0x1234ABCDu);

  // LBA 13 is sector 14, the last one V2 writes; LBA 14 lies behind them.
  EXPECT_EQ(entryStartingBelow(mbr, 14), 2);
  storePartitionEntry(mbr, 1, test::entry(0x06, 14, 100));
  EXPECT_EQ(entryStartingBelow(mbr, 14), 0);
}

}  // namespace
}  // namespace kavrex::tool

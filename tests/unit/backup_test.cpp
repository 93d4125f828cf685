/*
 * Checks the backup format from both sides: the bytes that the header and record builders produce,
 * and what BackupReader gives back from files on disk. The builder tests compare fixed byte
 * positions and then decode the same bytes again, so writing and reading have to agree. The reader
 * tests write small files into a temporary folder, then read the header first and the records
 * after it. Complete, cut short and missing files are covered.
 */
#include "tool/records/backup_file.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/backup_format.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/display_test_support.hpp"

namespace kavrex::tool {
namespace {

TEST(BackupHeader, TemplateIsTheSignatureThenZeros) {
  const BackupHeaderBytes header = backupHeaderTemplate();
  // The string is read up to the first zero byte, so this also proves that a zero follows the nine
  // signature characters at bytes 0-8.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data())), "trowa200 ");
  for (std::size_t i = 9; i < header.size(); ++i) EXPECT_EQ(header[i], 0) << i;
  // A backup taken when the geometry query failed: bytes 10-13 stay zero.
  EXPECT_EQ(backupHeaderGeometry(header), ReportedGeometry{});
  EXPECT_TRUE(isBackupFile(header, kBackupHeaderBytes + kSectorRecordBytes));
}

TEST(BackupHeader, GeometryGoesToBytesTenToThirteen) {
  const ReportedGeometry geometry{.lastCylinder = 0x3FE, .sectorsPerTrack = 63, .lastHead = 254};
  const BackupHeaderBytes header = makeBackupHeader(geometry);
  // The cylinder is stored low byte first: 3FEh gives FEh, then 03h.
  EXPECT_EQ(header[10], 0xFE);
  EXPECT_EQ(header[11], 0x03);
  EXPECT_EQ(header[12], 254);  // last head before sectors per track
  EXPECT_EQ(header[13], 63);
  EXPECT_EQ(backupHeaderGeometry(header), geometry);
  BackupHeaderBytes rest = header;
  // With the four geometry bytes cleared the header must equal the template, which shows that the
  // geometry touched nothing else.
  std::fill(rest.begin() + 10, rest.begin() + 14, 0);
  EXPECT_EQ(rest, backupHeaderTemplate());
}

TEST(SectorRecordBuilder, HeaderFieldsAndSectorLandWhereTheFileKeepsThem) {
  test::Sector sector{};
  // Multiplying by 7 gives 256 different byte values before the pattern repeats, so a sector
  // copied to a slightly wrong offset does not compare equal.
  for (std::size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<std::uint8_t>(i * 7);
  SectorRecordHeader header;
  header.kind = kKindExtendedTable;
  header.chs = {0x2A5, 17, 33};  // a cylinder above 255 needs bits 8-9 in the sector byte
  header.drive = 0x81;
  header.linkEndChs = {0xFE, 0xFF, 0xFF};
  header.lba = 0x12345678;
  header.linkSizeSectors = 0x00ABCDEF;
  const SectorRecordBytes bytes = buildSectorRecord(header, sector);

  // Cylinder 2A5h is split: A5h goes to byte 3, and its upper bits, 2, go to bits 6-7 of byte 2,
  // above sector 33. The LBA at bytes 8-11 and the size at bytes 12-15 are little-endian.
  const std::array<std::uint8_t, 16> expected = {0x05, 17,   0x80 | 33, 0xA5, 0x81, 0xFE,
                                                 0xFF, 0xFF, 0x78,      0x56, 0x34, 0x12,
                                                 0xEF, 0xCD, 0xAB,      0x00};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), bytes.begin() + 16));
  EXPECT_EQ(loadRecordHeader(bytes), header);
}

TEST(SectorRecordKinds, PartitionTablesAreTheKindsWithALowBitSet) {
  EXPECT_TRUE(isPartitionTableKind(kKindMbr));
  EXPECT_TRUE(isPartitionTableKind(kKindExtendedTable));
  // The changed bit may be combined with a kind and must not alter how the kind is classed.
  EXPECT_TRUE(isPartitionTableKind(kKindExtendedTable | kKindChangedBit));
  EXPECT_FALSE(isPartitionTableKind(kKindExtraMbrArea));
  EXPECT_FALSE(isPartitionTableKind(kKindOther));
  EXPECT_FALSE(isPartitionTableKind(kKindEnd));
  EXPECT_FALSE(isExtendedTableKind(kKindMbr));
  EXPECT_TRUE(isExtendedTableKind(kKindExtendedTable));
}

// Each test gets a fresh fixture and so a folder of its own.
class BackupReaderTest : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(BackupReaderTest, ReadsTheHeaderThenWholeRecordsUntilAShortRead) {
  const test::Sector sector{};
  const std::vector<SectorRecordBytes> records = {
      test::record(kKindMbr, {0, 0, 1}, 0, sector),
      test::record(kKindExtraMbrArea, {0, 0, 2}, 1, sector)};
  std::vector<std::uint8_t> bytes = test::backupFileBytes(records);
  // A record is a 16-byte header and a 512-byte sector, 528 bytes, so 527 more bytes are the
  // longest tail that still must not count as a record.
  bytes.resize(bytes.size() + 527, 0xEE);  // a third record one byte short
  const auto path = dir / "backup.bak";
  test::writeFile(path, bytes);

  BackupReader reader(path.string());
  ASSERT_TRUE(reader.isOpen());
  BackupHeaderBytes header{};
  ASSERT_TRUE(reader.readHeader(header));
  EXPECT_EQ(header, backupHeaderTemplate());
  SectorRecordBytes read{};
  ASSERT_TRUE(reader.readRecord(read));
  EXPECT_EQ(read, records[0]);
  ASSERT_TRUE(reader.readRecord(read));
  EXPECT_EQ(read, records[1]);
  EXPECT_FALSE(reader.readRecord(read));
  // Asking again after the short read must fail too, and not hand out the leftover bytes.
  EXPECT_FALSE(reader.readRecord(read));
}

TEST_F(BackupReaderTest, HeaderCutShortIsNotRead) {
  const auto path = dir / "short.bak";
  // 20 bytes reach past the signature and the geometry, yet reading must fail because the header
  // is not whole.
  test::writeFile(path, std::vector<std::uint8_t>(20, 0));
  BackupReader reader(path.string());
  BackupHeaderBytes header{};
  EXPECT_FALSE(reader.readHeader(header));
}

TEST_F(BackupReaderTest, FileThatCannotBeOpenedKeepsItsErrorAndReadsNothing) {
  const auto path = dir / "missing.bak";
  BackupReader reader(path.string());
  EXPECT_FALSE(reader.isOpen());
  EXPECT_EQ(reader.openFailure().errorNumber, ENOENT);
  BackupHeaderBytes header{};
  EXPECT_FALSE(reader.readHeader(header));
  SectorRecordBytes record{};
  EXPECT_FALSE(reader.readRecord(record));

  test::CapturedStream out;
  test::CapturedStream err;
  printCannotOpen(Console{out.file(), err.file(), stdin}, path.string(), reader.openFailure());
  // The error number goes to the output stream, where ENOENT is 2, and the system's text for it
  // goes to the error stream.
  EXPECT_EQ(out.text(), " file '" + path.string() + "' cannot open error 2. ");
  EXPECT_EQ(err.text(), std::string(std::strerror(ENOENT)) + "\n");
}

}  // namespace
}  // namespace kavrex::tool

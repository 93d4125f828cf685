/*
 * Runs the view command on partition tables whose contents are known and compares the printed text
 * and the exit code. Input comes as a single-sector image, as a backup file made of sector
 * records, or as a disk image read through the platform layer. The v1 type leads to a one-sector
 * table; the record list has a plain form, which numbers logical drives on from the four MBR rows,
 * and a viewall form, which prints a block per table. Damaged, missing and oversized inputs are
 * covered too, and several tests compare the input's bytes before and after to show that viewing
 * leaves it unchanged.
 */
#include "tool/commands/view.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/unit/display_disks.hpp"
#include "tests/unit/display_test_support.hpp"
#include "tool/cli/file_check.hpp"

namespace kavrex::tool {
namespace {

using test::entry;
using test::record;
using test::tableSector;

// The expected texts depend on exact column widths, so the spacing here is part of what is tested.
constexpr const char* kRecordListHeading =
    " # ID A  Cyl Hed Sec Cyl Hed Sec      Bgn( Mega)       Size( Mega)\n";

// A disk of 16 heads and 63 sectors: an active FAT partition, an extended
// partition with two logical drives (the first of a hidden type), an entry
// of type 0Fh with boot flag 01h beyond CHS reach, and an empty entry.
struct ExtendedDisk {
  // A cylinder is 16 * 63 = 1008 sectors, which ties the addresses to the sector numbers: the
  // extended partition starts at 204 * 1008 = 205632, and its 204624 sectors are 203 cylinders,
  // 204 to 406.
  std::array<PartitionEntry, 3> mbr = {
      entry(0x06, 63, 205569, {0, 1, 1}, {203, 15, 63}, 0x80),
      entry(0x05, 205632, 204624, {204, 0, 1}, {406, 15, 63}),
      entry(0x0F, 1031184, 4194304, {1023, 15, 63}, {1023, 15, 63}, 0x01),
  };
  // Each logical start counts from its own table, the link from the
  // extended partition's start.
  std::array<PartitionEntry, 2> firstTable = {
      entry(0x17, 63, 101745, {204, 1, 1}, {304, 15, 63}),
      entry(0x05, 101808, 102816, {305, 0, 1}, {406, 15, 63}),
  };
  // The link in the first table is 101808, counted from the extended partition at 205632, so this
  // table lies at sector 307440, which is cylinder 305.
  std::array<PartitionEntry, 1> secondTable = {
      entry(0x83, 63, 102753, {305, 1, 1}, {406, 15, 63}),
  };

  // The records stand in chain order, MBR first, and each carries the table's absolute sector
  // number. The display needs that number to turn a stored start into a place on the disk.
  std::vector<SectorRecordBytes> records() const {
    return {record(kKindMbr, {0, 0, 1}, 0, tableSector(mbr)),
            record(kKindExtendedTable, {204, 0, 1}, 205632, tableSector(firstTable)),
            record(kKindExtendedTable, {305, 0, 1}, 307440, tableSector(secondTable))};
  }
};

// Rows 5 and 6 are logical drives with absolute starts: 205632 + 63 = 205695 and 307440 + 63 =
// 307503. The link entry gets no row of its own. Mega is the sector count divided by 2048 and
// rounded down, so 204624 sectors show as 99.
constexpr const char* kExtendedDiskView =
    " # ID A  Cyl Hed Sec Cyl Hed Sec      Bgn( Mega)       Size( Mega)\n"
    " 1 06 A    0   1  1  203  15 63        63(    0)     205569(  100) FAT>=32M\n"
    " 2 05    204   0  1  406  15 63    205632(  100)     204624(   99) Extension\n"
    " 3 0F 01 1023  15 63 1023  15 63   1031184(  503)    4194304( 2048) FAT16(LBA)\n"
    " 4 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
    " 5 17    204   1  1  304  15 63    205695(  100)     101745(   49) HPFS,NTFS~H\n"
    " 6 83    305   1  1  406  15 63    307503(  150)     102753(   50) Linux extfs\n";

// Here each table has its own block, numbered from 1, and starts are printed as stored: the first
// logical drive shows 63, not 205695. The link entry appears as an ordinary row and unused slots
// as Empty, so a block has four rows.
constexpr const char* kExtendedDiskViewAll =
    "HDD0mbr  C/H/S=0/0/1 LBA=0(0M) \n"
    " # ID A  Cyl Hed Sec Cyl Hed Sec      Bgn( Mega)       Size( Mega)\n"
    " 1 06 A    0   1  1  203  15 63        63(    0)     205569(  100) FAT>=32M\n"
    " 2 05    204   0  1  406  15 63    205632(  100)     204624(   99) Extension\n"
    " 3 0F 01 1023  15 63 1023  15 63   1031184(  503)    4194304( 2048) FAT16(LBA)\n"
    " 4 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
    "HDD0ext  C/H/S=204/0/1 LBA=205632(100M) \n"
    " # ID A  Cyl Hed Sec Cyl Hed Sec      Bgn( Mega)       Size( Mega)\n"
    " 1 17    204   1  1  304  15 63        63(    0)     101745(   49) HPFS,NTFS~H\n"
    " 2 05    305   0  1  406  15 63    101808(   49)     102816(   50) Extension\n"
    " 3 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
    " 4 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
    "HDD0ext  C/H/S=305/0/1 LBA=307440(150M) \n"
    " # ID A  Cyl Hed Sec Cyl Hed Sec      Bgn( Mega)       Size( Mega)\n"
    " 1 83    305   1  1  406  15 63        63(    0)     102753(   50) Linux extfs\n"
    " 2 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
    " 3 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
    " 4 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n";

// The record kinds view lists by address only: extraMBR-area sectors 0/0/2
// to 0/0/(1 + count), LBA 1 up.
std::vector<SectorRecordBytes> extraMbrRecords(int count) {
  std::vector<SectorRecordBytes> records;
  const test::Sector filler{};
  for (int i = 0; i < count; ++i) {
    // On cylinder 0, head 0 a sector's LBA is its number less one, so both count up together: i =
    // 0 gives 0/0/2 at LBA 1, and i = 6 gives 0/0/8 at LBA 7.
    records.push_back(record(kKindExtraMbrArea, {0, 0, static_cast<std::uint8_t>(2 + i)},
                             static_cast<std::uint32_t>(1 + i), filler));
  }
  return records;
}

// view, or viewall, of `file` in `run`.
int viewFile(test::CommandRun& run, const std::filesystem::path& file, IplType type,
             bool viewAll = false) {
  test::setFileCommand(run, commandNamed("view"), file, type);
  run.ctx.settings.viewAll = viewAll;
  return commandView(run.ctx);
}

// The temp folder and the captured run come from the base fixture. A test that displays twice
// makes a second CommandRun, so that the two outputs do not run together.
class ViewTest : public test::DisplayFileTest {
 protected:
  int view(const std::filesystem::path& file, IplType type, bool viewAll = false) {
    return viewFile(run, file, type, viewAll);
  }
};

TEST_F(ViewTest, OneSectorTableOfAnMbrImage) {
  // The entries cover the forms of the A column and the type name: boot flag 80h prints "A", 01h
  // prints as its number, 0 leaves a blank, and type A5h has an empty name. Mega is rounded down
  // here too: 5194367 / 2048 gives 2536.
  const std::array<PartitionEntry, 4> entries = {
      entry(0x06, 63, 4194304, {0, 1, 1}, {1023, 15, 63}, 0x80),
      entry(0x16, 4194367, 1000000, {1023, 0, 1}, {1023, 15, 63}),
      entry(0x0F, 5194367, 204800, {1023, 0, 1}, {1023, 15, 63}, 0x01),
      entry(0xA5, 0, 0),
  };
  const auto path = dir / "mbr.img";
  test::writeFile(path, tableSector(entries));

  EXPECT_EQ(view(path, IplType::v1), 0);
  EXPECT_EQ(run.out.text(),
            "print partition table. in file '" + path.string() + "' \n"
            "# ID A Hed Sec  Cyl Hed Sec  Cyl      Bgn(Mega)     Size(Mega) type\n"
            "1 06 A   1   1    0  15  63 1023       63(   0)  4194304(2048) FAT>=32M\n"
            "2 16     0   1 1023  15  63 1023  4194367(2048)  1000000( 488) FAT>=32M:hide\n"
            "3 0F 01  0   1 1023  15  63 1023  5194367(2536)   204800( 100) FAT16(LBA)\n"
            "4 A5     0   0    0   0   0    0        0(   0)        0(   0) \n");
  EXPECT_EQ(run.err.text(), "");
}

TEST_F(ViewTest, ViewAllMakesNoDifferenceToTheOneSectorTable) {
  const auto path = dir / "mbr.img";
  const std::array<PartitionEntry, 1> entries = {entry(0x83, 2048, 4096, {0, 32, 33}, {2, 0, 1})};
  test::writeFile(path, tableSector(entries));
  EXPECT_EQ(view(path, IplType::v1, false), 0);
  const std::string plain = run.out.text();
  test::CommandRun second;
  EXPECT_EQ(viewFile(second, path, IplType::v1, true), 0);
  EXPECT_EQ(second.out.text(), plain);
}

TEST_F(ViewTest, MbrImageThatCannotBeReadEndsWithCodeOne) {
  const auto path = dir / "short.img";
  // A sector is 512 bytes, so 100 bytes cannot fill the one that holds the table.
  test::writeFile(path, std::vector<std::uint8_t>(100, 0));
  EXPECT_EQ(view(path, IplType::v1), 1);
  // rfind with position 0 matches at the start of the text or not at all, which makes it a prefix
  // test. The line naming the file comes before the read and so appears even on failure; the
  // column heading does not.
  EXPECT_EQ(run.out.text().rfind("print partition table. in file '" + path.string() + "' \n", 0),
            0u);
  EXPECT_NE(run.out.text().find(" file '" + path.string() + "' read error "), std::string::npos);
  EXPECT_EQ(run.out.text().find("# ID"), std::string::npos);
}

TEST_F(ViewTest, BackupWithoutExtendedPartitionsShowsFourRows) {
  // Two entries are given and four rows are expected: the missing slots are zero and print as
  // Empty. Type A5h again has no name, so its row ends in a space.
  const std::array<PartitionEntry, 2> entries = {
      entry(0x07, 2048, 4194304, {0, 32, 33}, {1023, 254, 63}, 0x80),
      entry(0xA5, 4196352, 8192, {1023, 254, 63}, {1023, 254, 63}),
  };
  const auto path = writeBackup("plain.bak", {record(kKindMbr, {0, 0, 1}, 0, tableSector(entries))});

  EXPECT_EQ(view(path, IplType::v2), 0);
  EXPECT_EQ(run.out.text(),
            std::string(kRecordListHeading) +
                " 1 07 A    0  32 33 1023 254 63      2048(    1)    4194304( 2048) HPFS,NTFS\n"
                " 2 A5   1023 254 63 1023 254 63   4196352( 2049)       8192(    4) \n"
                " 3 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
                " 4 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n");

  test::CommandRun all;
  EXPECT_EQ(viewFile(all, path, IplType::v2, true), 0);
  const std::string text = all.out.text();
  EXPECT_EQ(text.rfind("HDD0mbr  C/H/S=0/0/1 LBA=0(0M) \n" + std::string(kRecordListHeading), 0),
            0u);
  // The search starts at 1 to step over the block heading at position 0. Finding nothing more
  // proves that a single table was listed.
  EXPECT_EQ(text.find("HDD0", 1), std::string::npos);
}

TEST_F(ViewTest, ExtendedPartitionsInViewAreNumberedThroughWithAbsoluteStarts) {
  const auto path = writeBackup("extended.bak", ExtendedDisk{}.records());
  EXPECT_EQ(view(path, IplType::v2), 0);
  EXPECT_EQ(run.out.text(), kExtendedDiskView);
  EXPECT_EQ(run.err.text(), "");
}

TEST_F(ViewTest, ExtendedPartitionsInViewAllShowEveryTableAsStored) {
  const auto path = writeBackup("extended.bak", ExtendedDisk{}.records());
  EXPECT_EQ(view(path, IplType::v2, true), 0);
  EXPECT_EQ(run.out.text(), kExtendedDiskViewAll);
}

TEST_F(ViewTest, RecordListSameFromTheScanOrTheFile) {
  // What a disk's partition scan leaves: the list ends at a kind-0 record.
  std::vector<SectorRecordBytes> slots = ExtendedDisk{}.records();
  // A value-initialised record has kind 0 and so serves as the end mark. Without it the table
  // appended next would be shown as a further block of rows.
  slots.push_back(SectorRecordBytes{});
  slots.push_back(ExtendedDisk{}.records()[1]);  // beyond the end: never shown
  test::CapturedStream out;
  printRecordList(out.file(), slots, false);
  EXPECT_EQ(out.text(), kExtendedDiskView);
}

// The listing is the whole text expected before the first table block, down to its spaces, and is
// empty when there is nothing to list.
struct AddressListCase {
  int extraMbrRecords;
  const char* listing;
};

class ViewAllAddressList : public ViewTest, public ::testing::WithParamInterface<AddressListCase> {};

TEST_P(ViewAllAddressList, OtherSectorsListedFiveToALine) {
  const AddressListCase& c = GetParam();
  // One MBR record goes first so that a table block follows the address list, although its record
  // stands before the extra ones.
  std::vector<SectorRecordBytes> records = {ExtendedDisk{}.records()[0]};
  for (const auto& r : extraMbrRecords(c.extraMbrRecords)) records.push_back(r);
  const auto path = writeBackup("extra.bak", records);

  EXPECT_EQ(view(path, IplType::v2, true), 0);
  const std::string text = run.out.text();
  // The first "HDD0mbr" marks the end of the address list, and everything ahead of it is compared
  // exactly.
  const std::size_t block = text.find("HDD0mbr");
  ASSERT_NE(block, std::string::npos);
  EXPECT_EQ(text.substr(0, block), c.listing);
}

// The counts sit around the line length of five. The break after the fifth address is followed at
// once by the space that opens the next line, so with exactly five that space is left standing
// before the table block, while 2 and 7 end with a break after a partly filled line.
INSTANTIATE_TEST_SUITE_P(
    Counts, ViewAllAddressList,
    ::testing::Values(
        AddressListCase{0, ""},
        AddressListCase{2, "read extraMBR or other sector (C/H/S/LBA):\n 0/0/2/1 0/0/3/2 \n"},
        // Exactly five: the line break after the fifth is the last.
        AddressListCase{5, "read extraMBR or other sector (C/H/S/LBA):\n"
                           " 0/0/2/1 0/0/3/2 0/0/4/3 0/0/5/4 0/0/6/5 \n "},
        AddressListCase{7, "read extraMBR or other sector (C/H/S/LBA):\n"
                           " 0/0/2/1 0/0/3/2 0/0/4/3 0/0/5/4 0/0/6/5 \n"
                           " 0/0/7/6 0/0/8/7 \n"}));

TEST_F(ViewTest, OtherSectorsAreListedOnlyByViewAll) {
  std::vector<SectorRecordBytes> records = ExtendedDisk{}.records();
  const test::Sector filler{};
  // This record is put between the MBR and the first extended table to show that a listed sector
  // in the middle neither ends the chain nor shifts the row numbers. The address list keeps record
  // order, so 600/3/7 comes before 0/0/2.
  records.insert(records.begin() + 1, record(kKindOther, {600, 3, 7}, 604999, filler));
  for (const auto& r : extraMbrRecords(1)) records.push_back(r);
  const auto path = writeBackup("mixed.bak", records);

  EXPECT_EQ(view(path, IplType::v2), 0);
  EXPECT_EQ(run.out.text(), kExtendedDiskView);

  test::CommandRun all;
  EXPECT_EQ(viewFile(all, path, IplType::v2, true), 0);
  EXPECT_EQ(all.out.text(),
            std::string("read extraMBR or other sector (C/H/S/LBA):\n 600/3/7/604999 0/0/2/1 \n") +
                kExtendedDiskViewAll);
}

TEST_F(ViewTest, TablesBeyondTheListsRoomAreNotShownAndSaidSo) {
  std::vector<SectorRecordBytes> records;
  const std::array<PartitionEntry, 1> logical = {entry(0x83, 63, 945)};
  records.push_back(record(kKindMbr, {0, 0, 1}, 0, tableSector(logical)));
  // One MBR and 103 extended tables make 104, four more than the display has room for. Table i is
  // placed at cylinder i, sector i * 1008, so its address tells which ones were shown.
  for (std::uint32_t i = 1; i < 104; ++i) {
    records.push_back(record(kKindExtendedTable, {static_cast<std::uint16_t>(i), 0, 1}, i * 1008,
                             tableSector(logical)));
  }
  const auto path = writeBackup("many.bak", records);

  EXPECT_EQ(view(path, IplType::v2, true), 0);
  const std::string text = run.out.text();
  std::size_t blocks = 0;
  // Each block heading holds "HDD0" once, so counting the matches counts the tables.
  for (std::size_t at = text.find("HDD0"); at != std::string::npos; at = text.find("HDD0", at + 1)) {
    ++blocks;
  }
  EXPECT_EQ(blocks, 100u);
  // The MBR takes the first of the 100 places, so the last table shown is i = 99 at 99 * 1008 =
  // 99792, and i = 100 is the first left out.
  EXPECT_NE(text.find("C/H/S=99/0/1 LBA=99792"), std::string::npos);
  EXPECT_EQ(text.find("C/H/S=100/0/1"), std::string::npos);
  const std::string note = " file '" + path.string() +
                           "' holds 104 partition tables: not all are shown, only the first 100 \n";
  ASSERT_GE(text.size(), note.size());
  // The note has to be the very end of the output, after the last block. The exit code stays 0,
  // since a shortened list still counts as shown.
  EXPECT_EQ(text.substr(text.size() - note.size()), note);
}

TEST_F(ViewTest, RecordCutShortEndsTheReading) {
  std::vector<std::uint8_t> bytes = test::backupFileBytes(ExtendedDisk{}.records());
  bytes.resize(bytes.size() - 1);  // the second extended table loses its last byte
  const auto path = dir / "cut.bak";
  test::writeFile(path, bytes);

  // The two whole records are still displayed and the cut one is dropped entirely, with exit code
  // 0. None of its 527 remaining bytes is used for a partial table.
  EXPECT_EQ(view(path, IplType::v2, true), 0);
  const std::string text = run.out.text();
  EXPECT_NE(text.find("HDD0ext  C/H/S=204/0/1"), std::string::npos);
  EXPECT_EQ(text.find("C/H/S=305/0/1"), std::string::npos);
}

// The file is never created, so opening it fails with ENOENT, the 2 in the message. That message
// ends in a space without a line break, which is why the heading follows on the same line. The
// system's own error text goes to the error stream.
TEST_F(ViewTest, BackupGoneAtDisplayTimeGivesTheOpenMessageNoRowsAndExitOne) {
  const auto path = dir / "gone.bak";
  EXPECT_EQ(view(path, IplType::v2), 1);
  EXPECT_EQ(run.out.text(), " file '" + path.string() + "' cannot open error 2. " +
                                std::string(kRecordListHeading));
  EXPECT_EQ(run.err.text(), std::string(std::strerror(ENOENT)) + "\n");
}

// Shown as they stand, and then named: a restore would refuse both records
// of a kind no backup holds, so the view fails.
TEST_F(ViewTest, RecordsOfOtherDrivesAndOddAddressesAreShownAsTheyStand) {
  // The size is the largest a 32-bit field holds. Read as signed it would print as -1; the
  // expected row has 4294967295, and 2097151 for Mega.
  const std::array<PartitionEntry, 1> wraps = {entry(0x07, 10, 0xFFFFFFFF)};
  std::vector<SectorRecordBytes> records = {
      record(kKindMbr, {0, 0, 1}, 0, tableSector(wraps), 0x83),
      // A changed mark, a drive that is no hard disk, an LBA whose sum with
      // the entry's start passes 2^31 - 1: sums and sizes from 2^31 up are
      // shown unsigned, as they stand on the disk.
      record(kKindExtendedTable | kKindChangedBit, {1023, 255, 0}, 0x7FFFFFFF, tableSector(wraps),
             0x00),
      // Neither a table nor a listed kind: passed over.
      record(0x10, {1, 1, 1}, 1, tableSector(wraps)),
  };
  const auto path = writeBackup("odd.bak", records);

  // Records are counted from 1 in file order, including those not displayed, so the one passed
  // over is still record 3. Kind 85h is the extended table kind with the changed bit set: it is
  // shown as a table and named here as well.
  const std::string named =
      " E:record 2: kind 85h at 1023/255/0 (LBA 2147483647), no kind a backup holds \n"
      " E:record 3: kind 10h at 1/1/1 (LBA 1), no kind a backup holds \n";
  EXPECT_EQ(view(path, IplType::v2, true), 1);
  // The number after HDD is the drive byte less 80h: 83h gives 3, and 00h gives -128. The
  // complaints come after all the tables, so an odd record does not hide the rows around it.
  EXPECT_EQ(run.out.text(),
            "HDD3mbr  C/H/S=0/0/1 LBA=0(0M) \n" + std::string(kRecordListHeading) +
                " 1 07      0   0  0    0   0  0        10(    0)  4294967295(2097151) HPFS,NTFS\n"
                " 2 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
                " 3 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
                " 4 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
                "HDD-128ext  C/H/S=1023/255/0 LBA=2147483647(1048575M) \n" +
                kRecordListHeading +
                " 1 07      0   0  0    0   0  0        10(    0)  4294967295(2097151) HPFS,NTFS\n"
                " 2 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
                " 3 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
                " 4 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n" +
                named);

  test::CommandRun plain;
  EXPECT_EQ(viewFile(plain, path, IplType::v2), 1);
  // Row 5 adds the table's own sector to the stored start: 2147483647 + 10 = 2147483657, just past
  // the signed 32-bit range, and 1048576 for Mega.
  EXPECT_NE(plain.out.text().find(" 5 07      0   0  0    0   0  0 2147483657(1048576) "),
            std::string::npos);
}

TEST_F(ViewTest, NothingIsWritten) {
  const auto path = writeBackup("extended.bak", ExtendedDisk{}.records());
  const std::vector<std::uint8_t> before = test::readFile(path);
  // The write time catches a rewrite with identical bytes, which the content comparison alone
  // would miss.
  const auto writeTime = std::filesystem::last_write_time(path);
  EXPECT_EQ(view(path, IplType::v2, true), 0);
  EXPECT_EQ(test::readFile(path), before);
  EXPECT_EQ(std::filesystem::last_write_time(path), writeTime);
  // One entry in the folder means that the display left no extra file beside the backup.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A file as the driver hands it over: the file check first, which refuses
// what is neither kind and sets iplType by the kind, not by the V1/V2 word.
struct CheckedFileCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  // The type asked for on the command line. The cases set it against the kind of the file, so a
  // display that followed the word would print the wrong form.
  IplType word;
  int exitCode;
  const char* outputStart;  // after the file check's refusal, or the display's first line
};

// The vector is taken by value, so the caller's bytes stay intact for the next case. The index is
// not checked and must lie inside the data.
std::vector<std::uint8_t> damaged(std::vector<std::uint8_t> bytes, std::size_t at,
                                  std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// Works on a copy as well. The cases use it to shorten; a larger size would append zero bytes.
std::vector<std::uint8_t> resized(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

std::vector<CheckedFileCase> checkedFileCases() {
  const std::vector<std::uint8_t> backup = test::backupFileBytes(ExtendedDisk{}.records());
  // The smallest complete backup here is a 32-byte header and one 528-byte record, 560 bytes in
  // all.
  const std::vector<std::uint8_t> oneRecord = resized(backup, 32 + 528);
  // Length decides as much as content. The same leading bytes are displayed as a one-sector table
  // at 512 bytes and as a record list when whole records follow the header; 32 and 561 bytes fit
  // neither form and are refused.
  return {
      {"backup file", backup, IplType::v1, 0, " # ID A  Cyl"},
      {"512 bytes with the signature", resized(backup, 512), IplType::v2, 0,
       "print partition table. in file"},
      {"no signature", damaged(oneRecord, 0, 'T'), IplType::v2, 1, " not partition or IPL"},
      {"byte 9 not zero", damaged(oneRecord, 9, ' '), IplType::v2, 1, " not partition or IPL"},
      {"header only", resized(backup, 32), IplType::v2, 1, " not partition or IPL"},
      {"one byte past a record", resized(backup, 32 + 528 + 1), IplType::v2, 1,
       " not partition or IPL"},
  };
}

TEST_F(ViewTest, FileArgumentAsTheDriverChecksIt) {
  for (const CheckedFileCase& c : checkedFileCases()) {
    SCOPED_TRACE(c.what);
    const auto path = dir / "file.bin";
    // All cases share one file name, so this write replaces the previous case's bytes before the
    // check runs.
    test::writeFile(path, c.bytes);
    test::CommandRun checked;
    test::setFileCommand(checked, commandNamed("view"), path, c.word);
    const Result refused =
        checkFileArgument(checked.ctx.settings, checked.ctx.console.out, checked.ctx.console.err);
    // The view runs only if the check succeeded, and then with the iplType the check has set. On
    // refusal the exit code comes from the failed result, and the output holds just the refusal
    // text.
    const int exitCode = refused ? commandView(checked.ctx) : exitCodeOneOnFailure(refused);
    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_EQ(checked.out.text().rfind(c.outputStart, 0), 0u) << checked.out.text();
    EXPECT_EQ(test::readFile(path), c.bytes);
  }
}

// The disk forms: HDD#n is an image in the temp folder.
class DiskViewTest : public test::DisplayDiskTest {};

TEST_F(DiskViewTest, OneSectorTableOfAHardDiskStartsWithItsLabel) {
  // The image has 100 cylinders of 1008 sectors. The first partition ends at 63 + 50337 = 50400,
  // which is cylinder 50, so its last address is 49/15/63 and the second begins at 50/0/1.
  test::DiskImage image(dir / "disk1.img", 100800);
  image.setPrimary(0, {.type = 0x06, .startLba = 63, .sizeSectors = 50337, .active = true});
  image.setPrimary(1, {.type = 0x83, .startLba = 50400, .sizeSectors = 50400});
  const std::vector<std::uint8_t> before = image.readSectors(0, 100800);

  test::CommandRun run(disks());
  run.ctx.settings.iplType = IplType::v1;
  EXPECT_EQ(commandView(run.ctx), 0);
  EXPECT_EQ(run.out.text(),
            "HDD#1\n"
            "# ID A Hed Sec  Cyl Hed Sec  Cyl      Bgn(Mega)     Size(Mega) type\n"
            "1 06 A   1   1    0  15  63   49       63(   0)    50337(  24) FAT>=32M\n"
            "2 83     0   1   50  15  63   99    50400(  24)    50400(  24) Linux extfs\n"
            "3 00     0   0    0   0   0    0        0(   0)        0(   0) Empty\n"
            "4 00     0   0    0   0   0    0        0(   0)        0(   0) Empty\n");
  EXPECT_EQ(run.err.text(), "");
  EXPECT_EQ(image.readSectors(0, 100800), before);
}

// Uses a table written by an independent tool instead of the test's own helpers. The checks leave
// out the head, sector and cylinder columns, which depend on the geometry that tool assumes, and
// compare number, type, start and size.
TEST_F(DiskViewTest, SfdiskPartitionedDiskShowsItsStartsAndSizes) {
  test::DiskImage image(dir / "disk1.img", 32768);
  test::partitionWithSfdisk(image.path(),
                            "label: dos\n"
                            "start=2048, size=4096, type=83, bootable\n"
                            "start=6144, size=8192, type=7\n");
  test::CommandRun run(disks());
  run.ctx.settings.iplType = IplType::v1;
  EXPECT_EQ(commandView(run.ctx), 0);
  const std::string text = run.out.text();
  EXPECT_NE(text.find("\n1 83 A "), std::string::npos) << text;
  EXPECT_NE(text.find("     2048(   1)     4096(   2) Linux extfs\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n2 07    "), std::string::npos) << text;
  EXPECT_NE(text.find("     6144(   3)     8192(   4) HPFS,NTFS\n"), std::string::npos) << text;
}

TEST_F(DiskViewTest, UnreadableMbrIsReportedWithTheLabelAndCodeOne) {
  test::DiskImage image(dir / "disk1.img", 2048);
  image.setPrimary(0, {.type = 0x06, .startLba = 63, .sizeSectors = 1000});

  // The fault makes the read of sector 0 fail although the image is in place and holds a
  // partition, so the message must come from the read and not from an empty table.
  test::CommandRun faulty(disks({platform::Fault{platform::FaultKind::readSector, 0}}));
  faulty.ctx.settings.iplType = IplType::v1;
  EXPECT_EQ(commandView(faulty.ctx), 1);
  EXPECT_EQ(faulty.out.text().rfind(" HDD#1 read error ", 0), 0u) << faulty.out.text();
  EXPECT_EQ(faulty.out.text().find("# ID"), std::string::npos);

  // HDD#2 is not there at all.
  test::CommandRun absent(disks());
  absent.ctx.settings.iplType = IplType::v1;
  // Drive numbers start at 80h while labels start at 1, so 81h is HDD#2.
  absent.ctx.settings.drive = 0x81;
  EXPECT_EQ(commandView(absent.ctx), 1);
  EXPECT_EQ(absent.out.text().rfind(" HDD#2 read error ", 0), 0u) << absent.out.text();
  EXPECT_EQ(absent.out.text().find("# ID"), std::string::npos);
}

// iplType is left at the context's default, which leads to the record list built from a scan of
// the disk; tests of the one-sector table set v1 themselves.
int viewDisk(test::CommandRun& run, bool viewAll, std::uint8_t drive = 0x80) {
  run.ctx.settings.command = commandNamed("view");
  run.ctx.settings.viewAll = viewAll;
  run.ctx.settings.drive = drive;
  return commandView(run.ctx);
}

TEST_F(DiskViewTest, DiskWithoutExtendedPartitionsShowsItsMbrAlone) {
  test::DiskImage image(dir / "disk1.img", test::kDisplayDiskSectors);
  image.setPrimary(0, {.type = 0x83, .startLba = 63, .sizeSectors = 10017, .active = true});
  image.setPrimary(1, {.type = 0x0C, .startLba = 10080, .sizeSectors = 20160});
  // The same rows serve both forms, as there is no logical drive to renumber and no start to
  // convert. 63 + 10017 = 10080 is the start of cylinder 10, and 20160 sectors are 20 cylinders,
  // hence 10 to 29.
  const std::string rows =
      " 1 83 A    0   1  1    9  15 63        63(    0)      10017(    4) Linux extfs\n"
      " 2 0C     10   0  1   29  15 63     10080(    4)      20160(    9) FAT32ext(LBA)\n"
      " 3 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
      " 4 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n";

  test::CommandRun view(disks());
  EXPECT_EQ(viewDisk(view, false), 0);
  EXPECT_EQ(view.out.text(), "HDD#1\n" + std::string(kRecordListHeading) + rows);
  EXPECT_EQ(view.err.text(), "");

  test::CommandRun all(disks());
  EXPECT_EQ(viewDisk(all, true), 0);
  EXPECT_EQ(all.out.text(),
            "HDD#1\nHDD0mbr  C/H/S=0/0/1 LBA=0(0M) \n" + std::string(kRecordListHeading) + rows);
}

// Rows 5 and 6 of view are the logical drives at their sectors on the disk;
// viewall's blocks show the link entries and the starts as stored. The
// boot flag 01h is one column wider than "A", and the type-0Fh entry's
// table is not followed.
TEST_F(DiskViewTest, ExtendedPartitionsOfADiskThroughTheScan) {
  test::DiskImage image = test::extendedDisplayDisk(dir / "disk1.img");
  // Taken before either display, so the comparison at the end covers both the view and the viewall
  // run.
  const std::vector<char> before = test::fileBytes(image.path());

  test::CommandRun view(disks());
  EXPECT_EQ(viewDisk(view, false), 0);
  // The note is expected after the list in both forms, so it does not depend on how the tables are
  // laid out.
  EXPECT_EQ(view.out.text(), std::string(test::kExtendedDisplayDiskView) + test::kExtendedDisplayDiskNote);
  EXPECT_EQ(view.err.text(), "");

  test::CommandRun all(disks());
  EXPECT_EQ(viewDisk(all, true), 0);
  EXPECT_EQ(all.out.text(), std::string(test::kExtendedDisplayDiskViewAll) + test::kExtendedDisplayDiskNote);
  EXPECT_EQ(all.err.text(), "");

  EXPECT_EQ(test::fileBytes(image.path()), before);
}

TEST_F(DiskViewTest, SecondHardDiskIsScannedAlone) {
  // The first disk has extended partitions on purpose: a scan that also took in drive 80h would
  // add its blocks to the output.
  test::DiskImage first = test::extendedDisplayDisk(dir / "disk1.img");
  test::DiskImage second(dir / "disk2.img", test::kDisplayDiskSectors);
  // Slot 3 is the fourth and prints as row 4, after three Empty rows: slots keep their places and
  // are not closed up. The block heading counts drives from 0, so the disk labelled HDD#2 appears
  // there as HDD1.
  second.setPrimary(3, {.type = 0x07, .startLba = 1008, .sizeSectors = 4032});
  test::CommandRun run(twoDisks());
  EXPECT_EQ(viewDisk(run, true, 0x81), 0);
  EXPECT_EQ(run.out.text(),
            "HDD#2\nHDD1mbr  C/H/S=0/0/1 LBA=0(0M) \n" + std::string(kRecordListHeading) +
                " 1 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
                " 2 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
                " 3 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
                " 4 07      1   0  1    4  15 63      1008(    0)       4032(    1) HPFS,NTFS\n");
}

// Both counts include the MBR's own table, so 3 tables mean the MBR and two logical drives.
struct ChainCase {
  std::size_t tablesOnDisk;
  std::size_t tablesShown;
  bool cutShort;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so a
// failing case reads "101 tables" instead of raw bytes.
void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.tablesOnDisk << " tables"; }

class DiskViewChain : public DiskViewTest, public ::testing::WithParamInterface<ChainCase> {};

// The scan's list holds 100 tables, as at boot: a 101st is left out, and
// the display says so after the list, for view and viewall alike.
TEST_P(DiskViewChain, ListHoldsAHundredTables) {
  const ChainCase& c = GetParam();
  test::DiskImage image = test::chainDisplayDisk(dir / "disk1.img", c.tablesOnDisk);
  const std::string note =
      c.cutShort ? " HDD#1 holds more partition tables: not all are shown, only the first 100 \n"
                 : "";

  test::CommandRun view(disks());
  EXPECT_EQ(viewDisk(view, false), 0);
  const std::vector<std::string> rows = test::lines(view.out.text());
  // The label, the heading, four MBR rows, one row a logical drive, the note.
  ASSERT_EQ(rows.size(), 2 + 4 + (c.tablesShown - 1) + (c.cutShort ? 1 : 0));
  const std::string lastRow = rows[2 + 4 + c.tablesShown - 2];
  // Logical drives are numbered on from the four MBR rows: 3 tables end at row 6, 100 tables at
  // row 103.
  const std::string lastNumber = std::to_string(4 + c.tablesShown - 1);
  // Row numbers are at least two wide, so 6 is padded to " 6" while 33 and 103 stay as they are.
  const std::string padded = std::string(lastNumber.size() < 2 ? 2 - lastNumber.size() : 0, ' ') + lastNumber;
  EXPECT_EQ(lastRow.substr(0, padded.size() + 4), padded + " 83 ");
  // For an uncut list the note is empty, and so is the substring taken at the end of the text, so
  // this check holds trivially; the row count above is what rules out an extra line.
  EXPECT_EQ(view.out.text().substr(view.out.text().size() - note.size()), note);

  test::CommandRun all(disks());
  EXPECT_EQ(viewDisk(all, true), 0);
  const std::string text = all.out.text();
  std::size_t blocks = 0;
  // The label line "HDD#1" does not match "HDD0", so only the block headings are counted.
  for (std::size_t at = text.find("HDD0"); at != std::string::npos; at = text.find("HDD0", at + 1)) {
    ++blocks;
  }
  EXPECT_EQ(blocks, c.tablesShown);
  EXPECT_EQ(text.substr(text.size() - note.size()), note);
  if (c.cutShort) {
    EXPECT_EQ(text.find(note), text.size() - note.size());  // once, at the end
  } else {
    EXPECT_EQ(text.find("not all"), std::string::npos);
  }
}

// 100 and 101 stand on either side of the limit: the full list must not claim to be cut, and a
// single table more must bring the note.
INSTANTIATE_TEST_SUITE_P(Tables, DiskViewChain,
                         ::testing::Values(ChainCase{3, 3, false}, ChainCase{30, 30, false},
                                           ChainCase{100, 100, false}, ChainCase{101, 100, true}));

TEST_F(DiskViewTest, DiskWhoseMbrCannotBeReadIsNoEmptyTable) {
  test::DiskImage image = test::extendedDisplayDisk(dir / "disk1.img");
  for (const bool viewAll : {false, true}) {
    SCOPED_TRACE(viewAll);
    test::CommandRun faulty(disks({platform::Fault{platform::FaultKind::readSector, 0}}));
    EXPECT_EQ(viewDisk(faulty, viewAll), 1);
    // The whole output is this one message, without label, heading or rows. Four Empty rows would
    // look like a disk that has no partitions.
    EXPECT_EQ(faulty.out.text(), " HDD#1 cannot read the MBR. \n");
    EXPECT_EQ(faulty.err.text(), "");

    // HDD#2 is not there at all.
    test::CommandRun absent(disks());
    EXPECT_EQ(viewDisk(absent, viewAll, 0x81), 1);
    EXPECT_EQ(absent.out.text(), " HDD#2 cannot read the MBR. \n");
  }
}

TEST_F(DiskViewTest, UnreadableExtendedTableIsLeftOutOfTheListAndSaidAfterIt) {
  test::DiskImage image = test::extendedDisplayDisk(dir / "disk1.img");
  // Sector 15120 is 15 * 1008, the table at 15/0/1. The MBR and the table before it stay readable,
  // so the scan has rows to show and the exit code is 0.
  test::CommandRun run(disks({platform::Fault{platform::FaultKind::readSector, 15120}}));
  EXPECT_EQ(viewDisk(run, false), 0);
  const std::string view = test::kExtendedDisplayDiskView;
  // The expected text is the normal view cut off before row 6, the logical drive held in the
  // unreadable table. The read error then comes ahead of the disk's usual note.
  EXPECT_EQ(run.out.text(),
            view.substr(0, view.find(" 6 83")) +
                " HDD#1 cannot read the extended partition table at 15/0/1 (LBA=15120). \n" +
                test::kExtendedDisplayDiskNote);
}

}  // namespace
}  // namespace kavrex::tool

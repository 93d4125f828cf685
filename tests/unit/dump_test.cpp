/*
 * Runs commandDump on image files, backup files and disk images, and compares its output and exit
 * code with text built here. File tests go through DumpTest::dump, which sets the path and the IPL
 * type: v1 prints one sector, v2 prints a backup's records in order. Disk tests set
 * run.ctx.settings themselves, v1 for the bare MBR and otherwise for a dump of the scanned tables.
 * Since expected hex rows come from hexDump itself, the comparisons mainly pin headings, order and
 * messages.
 */
#include "tool/commands/dump.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/unit/display_disks.hpp"
#include "tests/unit/display_test_support.hpp"
#include "tool/records/hex_dump.hpp"

namespace kavrex::tool {
namespace {

using test::record;

// A sector whose bytes are all `fill`, so each dump can be told apart.
test::Sector filled(std::uint8_t fill) {
  test::Sector sector;
  sector.fill(fill);
  return sector;
}

// Both sides of a comparison change together if hexDump's row format changes; only the line counts
// and the 000: and 1F0: labels tested below hold the layout itself.
std::string hexDumpText(std::span<const std::uint8_t> bytes) {
  test::CapturedStream out;
  hexDump(out.file(), bytes);
  return out.text();
}

// Cylinder 0, head 0 decides: sector 1 is the MBR and sectors 2 to 63 are the extraMBR area.
// Cylinder 256 is tested because it would pass for cylinder 0 if the number were cut to eight
// bits.
TEST(AreaTag, FollowsTheAddressAlone) {
  EXPECT_STREQ(areaTag({0, 0, 1}), "MBR area");
  EXPECT_STREQ(areaTag({0, 0, 2}), "extraMBR area");
  EXPECT_STREQ(areaTag({0, 0, 63}), "extraMBR area");
  EXPECT_STREQ(areaTag({0, 1, 1}), "");
  EXPECT_STREQ(areaTag({1, 0, 1}), "");
  EXPECT_STREQ(areaTag({256, 0, 1}), "");
}

class DumpTest : public test::DisplayFileTest {
 protected:
  // The caller names the IPL type, which checkFileArgument would otherwise derive from the file's
  // length and header, so a test can pair either type with a path that does not exist.
  int dump(const std::filesystem::path& file, IplType type) {
    test::setFileCommand(run, commandNamed("dump"), file, type);
    return commandDump(run.ctx);
  }
};

TEST_F(DumpTest, MbrImageIsOneHeadedSector) {
  const auto path = dir / "mbr.img";
  const test::Sector sector = filled(0x41);
  test::writeFile(path, sector);

  EXPECT_EQ(dump(path, IplType::v1), 0);
  EXPECT_EQ(run.out.text(), "dump file '" + path.string() + "' MBR area\n" + hexDumpText(sector));
  // One heading plus 32 rows of 16 bytes, 512 bytes in all.
  EXPECT_EQ(test::lines(run.out.text()).size(), 33u);
}

TEST_F(DumpTest, MbrImageThatCannotBeReadEndsWithCodeOne) {
  const auto path = dir / "missing.img";
  EXPECT_EQ(dump(path, IplType::v1), 1);
  // The heading is already out when the read fails, so it stays above the error line. That line
  // has no newline of its own; the errno text on the error stream brings it.
  EXPECT_EQ(run.out.text(), "dump file '" + path.string() + "' MBR area\n file '" +
                                path.string() + "' read error 2. ");
  EXPECT_EQ(run.err.text(), std::string(std::strerror(ENOENT)) + "\n");
}

TEST_F(DumpTest, BackupDumpsEveryRecordWithItsAddressAndArea) {
  // The MBR, three extraMBR-area sectors and a sector elsewhere, which
  // carries no area name: its heading ends with a blank.
  const std::vector<SectorRecordBytes> records = {
      record(kKindMbr, {0, 0, 1}, 0, filled(0x01)),
      record(kKindExtraMbrArea, {0, 0, 2}, 1, filled(0x02)),
      record(kKindExtraMbrArea, {0, 0, 3}, 2, filled(0x03)),
      record(kKindExtraMbrArea, {0, 0, 4}, 3, filled(0x04)),
      record(kKindOther, {600, 3, 7}, 604999, filled(0x05)),
  };
  const auto path = writeBackup("full.bak", records);
  const std::string name = path.string();

  EXPECT_EQ(dump(path, IplType::v2), 0);
  // The four numbers are cylinder, head, sector and LBA. The last is printed as the record gives
  // it: 604999 follows from 600/3/7 under no geometry, so a heading that computed the LBA would
  // fail here.
  EXPECT_EQ(run.out.text(), name + " 0/0/1/0 MBR area\n" + hexDumpText(filled(0x01)) +  //
                                name + " 0/0/2/1 extraMBR area\n" + hexDumpText(filled(0x02)) +
                                name + " 0/0/3/2 extraMBR area\n" + hexDumpText(filled(0x03)) +
                                name + " 0/0/4/3 extraMBR area\n" + hexDumpText(filled(0x04)) +
                                name + " 600/3/7/604999 \n" + hexDumpText(filled(0x05)));
  EXPECT_EQ(run.err.text(), "");
}

TEST_F(DumpTest, MbrAndThreeExtraMbrRecordsGiveFourDumpsOfThirtyTwoLines) {
  const std::vector<SectorRecordBytes> records = {
      record(kKindMbr, {0, 0, 1}, 0, filled(0x00)),
      record(kKindExtraMbrArea, {0, 0, 2}, 1, filled(0x00)),
      record(kKindExtraMbrArea, {0, 0, 3}, 2, filled(0x00)),
      record(kKindExtraMbrArea, {0, 0, 4}, 3, filled(0x00)),
  };
  const auto path = writeBackup("four.bak", records);

  EXPECT_EQ(dump(path, IplType::v2), 0);
  const std::vector<std::string> all = test::lines(run.out.text());
  ASSERT_EQ(all.size(), 4u * 33u);
  // Dump i has its heading at line i * 33, its first row right after and its last row 32 lines
  // below the heading. Offsets start again in each sector: row 31 begins at 31 * 16 = 496, or
  // 1F0h.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(all[i * 33].rfind(path.string() + " 0/0/", 0), 0u) << i;
    EXPECT_EQ(all[i * 33 + 1].substr(0, 4), "000:");
    EXPECT_EQ(all[i * 33 + 32].substr(0, 4), "1F0:");
  }
}

TEST_F(DumpTest, RecordCutShortEndsTheDump) {
  std::vector<std::uint8_t> bytes = test::backupFileBytes(std::vector<SectorRecordBytes>{
      record(kKindMbr, {0, 0, 1}, 0, filled(0x01)),
      record(kKindExtraMbrArea, {0, 0, 2}, 1, filled(0x02))});
  // The second record keeps 428 of its 528 bytes. It must leave no trace, not even a heading, so a
  // record has to be read whole before anything is printed for it; the run still counts as a
  // success.
  bytes.resize(bytes.size() - 100);
  const auto path = dir / "cut.bak";
  test::writeFile(path, bytes);

  EXPECT_EQ(dump(path, IplType::v2), 0);
  EXPECT_EQ(run.out.text(), path.string() + " 0/0/1/0 MBR area\n" + hexDumpText(filled(0x01)));
}

TEST_F(DumpTest, BackupGoneAtDumpTimeGivesTheOpenMessageAndExitOne) {
  const auto path = dir / "gone.bak";
  EXPECT_EQ(dump(path, IplType::v2), 1);
  // Unlike the MBR image, a backup is opened before any heading is printed, so the message stands
  // alone.
  EXPECT_EQ(run.out.text(), " file '" + path.string() + "' cannot open error 2. ");
  EXPECT_EQ(run.err.text(), std::string(std::strerror(ENOENT)) + "\n");
}

TEST_F(DumpTest, NothingIsWritten) {
  const auto path = writeBackup("one.bak", {record(kKindMbr, {0, 0, 1}, 0, filled(0x55))});
  const std::vector<std::uint8_t> before = test::readFile(path);
  // The write time would show a rewrite that put the same bytes back, which the content comparison
  // cannot see. The entry count at the end shows that no second file was left in the folder.
  const auto writeTime = std::filesystem::last_write_time(path);
  EXPECT_EQ(dump(path, IplType::v2), 0);
  EXPECT_EQ(test::readFile(path), before);
  EXPECT_EQ(std::filesystem::last_write_time(path), writeTime);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// An empty slot ends the list, so the record for 5/0/1 behind it must not appear. Drive 0x81 is
// shown as HDD#2, and megabytes are whole ones of 2048 sectors: 4194367 / 2048 gives 2048.
TEST(DumpRecordList, HeadsEachScannedTableWithDriveAddressAndArea) {
  const std::vector<SectorRecordBytes> slots = {
      record(kKindMbr, {0, 0, 1}, 0, filled(0x01)),
      record(kKindExtendedTable, {1023, 15, 63}, 4194367, filled(0x02), 0x81),
      SectorRecordBytes{},  // the scan's end
      record(kKindExtendedTable, {5, 0, 1}, 5040, filled(0x03)),
  };
  test::CapturedStream out;
  dumpRecordList(out.file(), slots);
  EXPECT_EQ(out.text(), "HDD#1  C/H/S=0/0/1 LBA=0(0M) MBR area \n" + hexDumpText(filled(0x01)) +
                            "HDD#2  C/H/S=1023/15/63 LBA=4194367(2048M)  \n" +
                            hexDumpText(filled(0x02)));
}

class DiskDumpTest : public test::DisplayDiskTest {};

TEST_F(DiskDumpTest, MbrOfAHardDiskIsHeadedWithItsLabel) {
  test::DiskImage image(dir / "disk1.img", 4096);
  image.setPrimary(0, {.type = 0x0C, .startLba = 63, .sizeSectors = 4000, .active = true});
  const test::Sector code = filled(0xB1);
  image.installMbrCode(code);
  // The expected bytes are read back from the image because sector 0 holds the partition entry as
  // well as the code; the filler in `code` alone would not match.
  const std::vector<std::uint8_t> mbr = image.readSector(0);

  test::CommandRun run(disks());
  run.ctx.settings.iplType = IplType::v1;
  EXPECT_EQ(commandDump(run.ctx), 0);
  EXPECT_EQ(run.out.text(), "HDD#1 MBR area\n" + hexDumpText(mbr));
  EXPECT_EQ(image.readSector(0), mbr);
}

TEST_F(DiskDumpTest, UnreadableMbrIsReportedWithTheLabelAndCodeOne) {
  test::DiskImage image(dir / "disk1.img", 4096);
  test::CommandRun run(disks({platform::Fault{platform::FaultKind::readSector, 0}}));
  run.ctx.settings.iplType = IplType::v1;
  EXPECT_EQ(commandDump(run.ctx), 1);
  // No heading comes before this message, unlike the dump of an image file. Only the start is
  // compared, which leaves the error number open, and the search for 000: shows that no row was
  // printed.
  EXPECT_EQ(run.out.text().rfind(" HDD#1 read error ", 0), 0u) << run.out.text();
  EXPECT_EQ(run.out.text().find("000:"), std::string::npos);
}

// The MBR is headed HDD#1 at LBA 0 with 0 megabytes and tagged as the MBR
// area; the extended tables carry no area tag, so a blank stands before
// the line's closing blank. The type-0Fh entry's table is not dumped.
TEST_F(DiskDumpTest, RecordDumpOfADiskShowsTheScannedTables) {
  test::DiskImage image = test::extendedDisplayDisk(dir / "disk1.img");
  const std::vector<char> before = test::fileBytes(image.path());

  test::CommandRun run(disks());
  EXPECT_EQ(commandDump(run.ctx), 0);
  // These tables lie at cylinder starts of 16 * 63 = 1008 sectors: 10 * 1008 = 10080 and 15 * 1008
  // = 15120. Divided by 2048 and rounded down they give 4M and 7M.
  EXPECT_EQ(run.out.text(),
            "HDD#1  C/H/S=0/0/1 LBA=0(0M) MBR area \n" + hexDumpText(image.readSector(0)) +
                "HDD#1  C/H/S=10/0/1 LBA=10080(4M)  \n" + hexDumpText(image.readSector(10080)) +
                "HDD#1  C/H/S=15/0/1 LBA=15120(7M)  \n" + hexDumpText(image.readSector(15120)));
  EXPECT_EQ(run.err.text(), "");
  EXPECT_EQ(test::fileBytes(image.path()), before);
}

TEST_F(DiskDumpTest, SecondHardDiskIsHeadedHddTwo) {
  test::DiskImage first(dir / "disk1.img", test::kDisplayDiskSectors);
  test::DiskImage second(dir / "disk2.img", test::kDisplayDiskSectors);
  second.setPrimary(0, {.type = 0x07, .startLba = 1008, .sizeSectors = 4032});
  test::CommandRun run(twoDisks());
  // Selects the second disk. Its one primary entry is no extended partition, so the MBR is the
  // only table to dump, and nothing of the first disk may show.
  run.ctx.settings.drive = 0x81;
  EXPECT_EQ(commandDump(run.ctx), 0);
  EXPECT_EQ(run.out.text(),
            "HDD#2  C/H/S=0/0/1 LBA=0(0M) MBR area \n" + hexDumpText(second.readSector(0)));
}

TEST_F(DiskDumpTest, ListCutShortBySlotLimitIsSaidAfterTheDumps) {
  test::DiskImage image = test::chainDisplayDisk(dir / "disk1.img", 101);
  test::CommandRun run(disks());
  EXPECT_EQ(commandDump(run.ctx), 0);
  const std::vector<std::string> all = test::lines(run.out.text());
  // The MBR takes one of the 100 slots, leaving 99 for the chain of 101 logical drives. That makes
  // 100 dumps of 33 lines and the closing notice, and the exit code stays 0.
  ASSERT_EQ(all.size(), 100u * 33u + 1);
  EXPECT_EQ(all.back(), " HDD#1 holds more partition tables: not all are shown, only the first 100 ");
  // The 100th table is the 99th logical drive's, the last one dumped.
  EXPECT_EQ(all[99 * 33].rfind("HDD#1  C/H/S=", 0), 0u);
  // The chain's tables start at LBA 1008 and lie 126 sectors apart, so the 99th is at 1008 + 98 *
  // 126 = 13356.
  EXPECT_NE(all[99 * 33].find(" LBA=" + std::to_string(1008 + 98 * 126) + "("), std::string::npos)
      << all[99 * 33];
}

TEST_F(DiskDumpTest, DiskWhoseMbrCannotBeReadIsNoEmptyDump) {
  test::DiskImage image = test::extendedDisplayDisk(dir / "disk1.img");
  test::CommandRun faulty(disks({platform::Fault{platform::FaultKind::readSector, 0}}));
  // A failed scan must not pass for a disk without tables, which would print nothing and return 0.
  // The message differs from the v1 one, carries no error number and leaves the error stream
  // empty.
  EXPECT_EQ(commandDump(faulty.ctx), 1);
  EXPECT_EQ(faulty.out.text(), " HDD#1 cannot read the MBR. \n");
  EXPECT_EQ(faulty.err.text(), "");
}

}  // namespace
}  // namespace kavrex::tool

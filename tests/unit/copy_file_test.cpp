// The overwrite copy in-process: the file's creation (never over an existing
// one), its header with the target's geometry, one synced record per copied
// sector with the kind its address gives, and the failures of each step.

#include "tool/ipl/copy_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/backup_format.hpp"
#include "common/bytes.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/display_test_support.hpp"
#include "tool/disk/reported_geometry.hpp"
#include "tool/records/backup_file.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Runs OpenCopyFile, CopySectors and printSectorCopy in that order against a small image and a
// copy file in a temporary folder. Opening writes the header and yields the copy that CopySectors
// appends to; the outcomes it returns stay silent until printSectorCopy puts them on the run's
// streams. Failures are set up from outside, by an injected read fault, an absent drive or folder,
// or a file-size limit, so that a test can stop at one chosen step. The expected texts are
// compared whole, spaces and line ends included.
constexpr std::uint64_t kDiskSectors = 16 * 63 * 8;  // 8 cylinders of 16 x 63

platform::DriveSpec specOf(const DiskImage& image, std::vector<platform::Fault> faults = {}) {
  platform::DriveSpec drive;
  drive.path = image.path().string();
  drive.faults = std::move(faults);
  return drive;
}

// A sector whose bytes name its LBA.
Bytes stampedSector(std::uint32_t lba) {
  // LBA 2 gives bytes of A2h with the number 2 stored over the first four, so content read from
  // the wrong sector cannot pass for the right one.
  Bytes sector(kSectorBytes, static_cast<std::uint8_t>(0xA0 + lba));
  store32(sector, 0, lba);
  return sector;
}

// An address alone, with empty data and a kind that fits none of the copied sectors: the pass has
// to fill in both, and a record that kept either would fail the comparison.
SectorRecordBytes addressOf(Chs chs, std::uint32_t lba, std::uint8_t drive = 0x80) {
  return record(kKindEnd, chs, lba, Sector{}, drive);
}

class CopyFileTest : public ::testing::Test {
 protected:
  CopyFileTest() {
    // Only LBAs 0 to 15 are stamped; a test that copies a sector further on must write it first.
    for (std::uint32_t lba = 0; lba < 16; ++lba) disk.writeSector(lba, stampedSector(lba));
  }

  platform::DriveConfig drives(std::vector<platform::Fault> faults = {}) const {
    platform::DriveConfig config;
    config.hardDisks.push_back(specOf(disk, std::move(faults)));
    return config;
  }

  TempDir dir;
  // Declared after dir because its path is built from it, and members are initialised in the order
  // of their declaration.
  DiskImage disk{dir / "hdd.img", kDiskSectors};
  std::string copyName = (dir / "copy.bin").string();
};

TEST_F(CopyFileTest, HeaderCarriesTheTargetGeometryAndEachRecordItsOldSector) {
  CommandRun run(drives());
  std::optional<tool::CopyFile> copy = tool::OpenCopyFile(run.ctx, copyName, 0x80);
  ASSERT_TRUE(copy.has_value());
  // Read before any sector is copied, so the size check shows that opening alone writes the whole
  // header and nothing more.
  const Bytes header = readFile(copyName);
  ASSERT_EQ(header.size(), kBackupHeaderBytes);
  tool::ReportedGeometry geometry;
  ASSERT_EQ(tool::getGeometry(run.ctx, 0x80, geometry), 0);
  EXPECT_EQ(tool::backupHeaderGeometry(header), geometry);
  EXPECT_EQ(geometry.sectorsPerTrack, 63);

  const std::vector<SectorRecordBytes> targets = {addressOf({0, 0, 1}, 0), addressOf({0, 0, 3}, 2)};
  const std::vector<tool::SectorCopy> copies = tool::CopySectors(run.ctx, *copy, targets);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(run.out.text(), "");  // each outcome is said on its sector's line
  for (const tool::SectorCopy& outcome : copies) {
    EXPECT_TRUE(outcome.ok());
    tool::printSectorCopy(run.ctx, 0x80, outcome);
  }
  EXPECT_EQ(run.out.text(), "read HDD#1. write to backup. read HDD#1. write to backup. ");
  EXPECT_EQ(run.err.text(), "");

  // Both records are in the file when the pass returns, each with its
  // header as the write names it, its kind and its old content.
  const Bytes file = readFile(copyName);
  ASSERT_EQ(file.size(), kBackupHeaderBytes + 2 * kSectorRecordBytes);
  // Record k starts at 32 + 528k, so record 1 starts at byte 560. The numbers are written out
  // here, while the size check above uses the constants; a change of the format must touch both.
  const auto record = [&](std::size_t k) { return file.begin() + 32 + static_cast<std::ptrdiff_t>(k * 528); };
  const Bytes expected0 = stampedSector(0);
  const Bytes expected2 = stampedSector(2);
  EXPECT_EQ(record(0)[kRecordKindOffset], kKindMbr);
  EXPECT_EQ(record(1)[kRecordKindOffset], kKindExtraMbrArea);
  EXPECT_TRUE(std::equal(expected0.begin(), expected0.end(), record(0) + kRecordDataOffset));
  EXPECT_TRUE(std::equal(expected2.begin(), expected2.end(), record(1) + kRecordDataOffset));
  for (std::size_t k = 0; k < targets.size(); ++k) {
    SectorRecordBytes named = targets[k];
    // The kind is taken over from the file, as it is the one header byte meant to differ from the
    // target; the remaining bytes before the data must match the address that was passed in.
    named[kRecordKindOffset] = record(k)[kRecordKindOffset];
    EXPECT_TRUE(std::equal(named.begin(), named.begin() + kRecordDataOffset, record(k))) << k;
  }
}

TEST_F(CopyFileTest, AnExistingNameIsNeverOpened) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below may not capture; each gets the path it has to
    // occupy.
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"file", [](const fs::path& path) { writeFile(path, Bytes{1, 2, 3}); }},
      {"dangling link", [](const fs::path& path) { fs::create_symlink("nowhere", path); }},
      {"folder", [](const fs::path& path) { fs::create_directory(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    c.make(path);
    CommandRun run(drives());
    EXPECT_FALSE(tool::OpenCopyFile(run.ctx, path.string(), 0x80).has_value());
    EXPECT_EQ(run.out.text(), " file '" + path.string() + "' already exist or cannot access.");
    EXPECT_EQ(run.err.text(), "");
  }
  EXPECT_EQ(readFile(dir / "file"), (Bytes{1, 2, 3}));
  // Creating a file through a dangling link would make its target, so the absence of the target
  // shows that the link was not followed.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(CopyFileTest, AFileThatCannotBeCreatedShowsTheErrorNumber) {
  CommandRun run(drives());
  const std::string name = (dir / "missing" / "copy.bin").string();
  EXPECT_FALSE(tool::OpenCopyFile(run.ctx, name, 0x80).has_value());
  // Error 2 is ENOENT, from the absent parent folder. The number goes to the output and its text
  // to the error stream.
  EXPECT_EQ(run.out.text(), " file '" + name + "' cannot open error 2. ");
  EXPECT_EQ(run.err.text(), "No such file or directory\n");
}

TEST_F(CopyFileTest, AFailedGeometryQueryLeavesTheHeaderGeometryZero) {
  CommandRun run(drives());
  // The failed query is reported but does not stop the opening: a copy is still returned, and its
  // header is complete in length.
  ASSERT_TRUE(tool::OpenCopyFile(run.ctx, copyName, 0x81).has_value());  // no HDD#2
  EXPECT_EQ(run.out.text(), "cannot get disk geomrtry information HDD#2\n");
  const Bytes header = readFile(copyName);
  ASSERT_EQ(header.size(), kBackupHeaderBytes);
  EXPECT_EQ(Bytes(header.begin() + 10, header.begin() + 14), (Bytes{0, 0, 0, 0}));
}

TEST_F(CopyFileTest, AnUnreadableSectorAddsNoRecord) {
  // The fault sits on LBA 3, the sector with C/H/S 0/0/4, and opening the copy does not run into
  // it.
  CommandRun run(drives({platform::Fault{platform::FaultKind::readSector, 3}}));
  std::optional<tool::CopyFile> copy = tool::OpenCopyFile(run.ctx, copyName, 0x80);
  ASSERT_TRUE(copy.has_value());
  const std::vector<SectorRecordBytes> fourth = {addressOf({0, 0, 4}, 3)};
  const std::vector<tool::SectorCopy> copies = tool::CopySectors(run.ctx, *copy, fourth);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_FALSE(copies[0].ok());
  tool::printSectorCopy(run.ctx, 0x80, copies[0]);
  EXPECT_EQ(run.out.text(), "read HDD#1. \n cannot read from HDD. \n");
  // The file keeps the size it had after opening, so a failed read leaves no empty or partial
  // record behind.
  EXPECT_EQ(fs::file_size(copyName), kBackupHeaderBytes);
}

// A file-size limit makes the append fail as a full disk would.
TEST_F(CopyFileTest, ARecordThatCannotBeAppendedFailsWithTheErrorText) {
  CommandRun run(drives());
  std::optional<tool::CopyFile> copy = tool::OpenCopyFile(run.ctx, copyName, 0x80);
  ASSERT_TRUE(copy.has_value());
  std::vector<tool::SectorCopy> copies;
  {
    // Set only after the header is written. The limit leaves room for 100 more bytes, less than
    // the 528 of a record, so the read succeeds and the append is what fails.
    const FileSizeLimit limit(kBackupHeaderBytes + 100);
    const std::vector<SectorRecordBytes> second = {addressOf({0, 0, 2}, 1)};
    copies = tool::CopySectors(run.ctx, *copy, second);
  }

  ASSERT_EQ(copies.size(), 1u);
  EXPECT_FALSE(copies[0].ok());
  tool::printSectorCopy(run.ctx, 0x80, copies[0]);
  EXPECT_EQ(run.out.text(), "read HDD#1. write to backup. \n cannot write to backup file. ");
  EXPECT_EQ(run.err.text(), "File too large\n");
}

// A copy without its whole header could not be restored: no copy, and so
// no write.
TEST_F(CopyFileTest, AHeaderThatCannotBeAppendedGivesNoCopy) {
  CommandRun run(drives());
  bool opened = false;
  {
    // Half a header still fits under the limit, so a write that stops short has to count as a
    // failure just like one that is refused.
    const FileSizeLimit limit(kBackupHeaderBytes / 2);
    opened = tool::OpenCopyFile(run.ctx, copyName, 0x80).has_value();
  }

  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace kavrex::test

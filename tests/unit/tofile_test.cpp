// tofile in-process over disk images: what the backup file holds (header,
// scanned tables, the tables of 0Fh chains, the extraMBR area), what a
// failed run leaves, and the exit code of a backup that misses a table.

#include "tool/commands/tofile.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/backup_format.hpp"
#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/text_input.hpp"
#include "tests/unit/display_disks.hpp"
#include "tests/unit/display_test_support.hpp"
#include "tool/cli/command_table.hpp"
#include "tool/cli/file_check.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A backup file taken apart: header, then each record's header and sector.
struct ParsedBackup {
  Bytes header;
  std::vector<SectorRecordBytes> records;
};

ParsedBackup parse(const Bytes& file) {
  ParsedBackup parsed;
  EXPECT_GE(file.size(), kBackupHeaderBytes);
  EXPECT_EQ((file.size() - kBackupHeaderBytes) % kSectorRecordBytes, 0u);
  parsed.header.assign(file.begin(), file.begin() + kBackupHeaderBytes);
  for (std::size_t at = kBackupHeaderBytes; at + kSectorRecordBytes <= file.size();
       at += kSectorRecordBytes) {
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), kSectorRecordBytes,
                parsed.records.emplace_back().begin());
  }
  return parsed;
}

class TofileTest : public DisplayDiskTest {
 protected:
  // tofile of HDD#1 (the image at disk1.img) into backup.bin, answered yes.
  int runTofile(std::vector<platform::Fault> faults = {}, tool::IplType type = tool::IplType::v2,
                const std::string& answers = "y\n") {
    TextInput in(answers);
    CommandRun run(disks(std::move(faults)), in.file());
    run.ctx.settings.command = tool::commandNamed("tofile");
    run.ctx.settings.iplType = type;
    run.ctx.settings.fileName = backup().string();
    const int code = tool::commandTofile(run.ctx);
    out = run.out.text();
    err = run.err.text();
    return code;
  }
  fs::path image() const { return dir / "disk1.img"; }
  fs::path backup() const { return dir / "backup.bin"; }
  std::string saved(const std::string& line) const {
    return " backup HDD#1 partition-tables and IPL-code to file '" + backup().string() + "' \n" +
           line;
  }

  std::string out;
  std::string err;
};

// One 512-byte sector whose bytes name it, so each area record shows which
// sector it came from.
Bytes namedSector(std::uint64_t lba) {
  Bytes sector(kSectorBytes);
  for (std::size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<std::uint8_t>(lba * 13 + i);
  return sector;
}

struct AreaCase {
  const char* name;
  void (*prepare)(DiskImage&);
  std::size_t tables;      // partition-table records
  std::uint8_t areaEnd;    // last extraMBR sector saved
};

// Partitions end on cylinder boundaries, so the drive keeps 16 heads and 63
// sectors (a BIOS takes its geometry from where a partition ends).
void firstPartitionOnHeadOne(DiskImage& image) {
  image.setPrimary(0, {.type = 0x06, .startLba = 63, .sizeSectors = 1953, .active = true});
}
void firstPartitionAtSector32(DiskImage& image) {
  image.setPrimary(1, {.type = 0x83, .startLba = 3024, .sizeSectors = 1008});
  image.setPrimary(2, {.type = 0x06, .startLba = 31, .sizeSectors = 1985});
}
void emptyTable(DiskImage& image) {
  Bytes mbr = image.readSector(0);
  storeBootSignature(mbr);
  image.writeSector(0, mbr);
}
// An entry whose start lies beyond the last cylinder counts for nothing;
// the partition at 0/1/1 decides.
void damagedEntryBeyondTheGeometry(DiskImage& image) {
  firstPartitionOnHeadOne(image);
  Bytes mbr = image.readSector(0);
  PartitionEntry damaged = loadPartitionEntry(mbr, 1);
  damaged.type = 0x83;
  damaged.start = Chs{.cylinder = 1000, .head = 0, .sector = 5};
  storePartitionEntry(mbr, 1, damaged);
  image.writeSector(0, mbr);
}
void extendedChain(DiskImage& image) {
  firstPartitionOnHeadOne(image);
  const std::array<LogicalSpec, 2> logicals = {{{.type = 0x83, .sizeSectors = 2000},
                                                {.type = 0x07, .sizeSectors = 2000}}};
  image.setExtended(1, {.startLba = 2016, .sizeSectors = 8064}, logicals);
}

TEST_F(TofileTest, SavesTheTablesThenTheExtraMbrAreaUpToTheFirstPartition) {
  const AreaCase cases[] = {
      {"firstPartitionOnHeadOne", firstPartitionOnHeadOne, 1, 63},
      {"firstPartitionAtSector32", firstPartitionAtSector32, 1, 32},
      {"emptyTable", emptyTable, 1, 63},
      {"damagedEntryBeyondTheGeometry", damagedEntryBeyondTheGeometry, 1, 63},
      {"extendedChain", extendedChain, 3, 63},
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(backup());
    DiskImage disk(image(), kDisplayDiskSectors);
    for (std::uint64_t lba = 1; lba < 63; ++lba) disk.writeSector(lba, namedSector(lba));
    c.prepare(disk);

    ASSERT_EQ(runTofile(), 0);
    EXPECT_EQ(out, saved(" sure  Y/N ?  file '" + backup().string() + "' write Ok. \n"));
    EXPECT_EQ(err, "");
    const Bytes file = readFile(backup());
    const std::size_t areaRecords = c.areaEnd - 1u;
    EXPECT_EQ(file.size(), 32 + 528 * (c.tables + areaRecords));
    const ParsedBackup parsed = parse(file);

    // The tables as the scan read them: the MBR, then the chain.
    EXPECT_EQ(recordKind(parsed.records[0]), kKindMbr);
    EXPECT_EQ(recordData(std::span<const std::uint8_t>(parsed.records[0])).size(), kSectorBytes);
    const Bytes mbr = disk.readSector(0);
    EXPECT_TRUE(std::equal(mbr.begin(), mbr.end(), parsed.records[0].begin() + 16));
    for (std::size_t t = 1; t < c.tables; ++t) EXPECT_EQ(recordKind(parsed.records[t]), kKindExtendedTable);

    for (std::size_t k = 0; k < areaRecords; ++k) {
      const SectorRecordBytes& r = parsed.records[c.tables + k];
      const std::uint8_t sector = static_cast<std::uint8_t>(k + 2);
      SectorRecordHeader expected;
      expected.kind = kKindExtraMbrArea;
      expected.chs = Chs{0, 0, sector};
      expected.drive = 0x80;
      expected.lba = sector - 1u;
      EXPECT_EQ(loadRecordHeader(r), expected) << "sector " << int{sector};
      const Bytes content = disk.readSector(sector - 1u);
      EXPECT_TRUE(std::equal(content.begin(), content.end(), r.begin() + 16)) << int{sector};
    }
  }
}

// The records of the chain are the scan's slots byte for byte: the link's
// C/H/S, end C/H/S and size in the header, the absolute LBA. The table of
// the type-0Fh entry, which the scan does not follow, comes after them with
// the same kind of header.
TEST_F(TofileTest, ExtendedTableRecordsAreTheScansSlots) {
  DiskImage disk = extendedDisplayDisk(image());
  ASSERT_EQ(runTofile(), 0);
  const ParsedBackup parsed = parse(readFile(backup()));
  const std::array<std::uint64_t, 4> tables = {0, 10080, 15120, 20160};
  ASSERT_EQ(parsed.records.size(), tables.size() + 62u);
  for (std::size_t t = 0; t < tables.size(); ++t) {
    SCOPED_TRACE(t);
    const SectorRecordBytes& r = parsed.records[t];
    EXPECT_EQ(recordKind(r), t == 0 ? kKindMbr : kKindExtendedTable);
    EXPECT_EQ(recordLba(r), tables[t]);
    const Bytes content = disk.readSector(tables[t]);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), r.begin() + 16));
  }
  const SectorRecordHeader second = loadRecordHeader(parsed.records[2]);
  EXPECT_EQ(second.chs, (Chs{15, 0, 1}));
  EXPECT_EQ(second.linkEndChs, (std::array<std::uint8_t, 3>{15, 63, 19}));
  EXPECT_EQ(second.linkSizeSectors, 5040u);
  const SectorRecordHeader unfollowed = loadRecordHeader(parsed.records[3]);
  EXPECT_EQ(unfollowed.chs, (Chs{20, 0, 1}));
  EXPECT_EQ(unfollowed.drive, 0x80);
  EXPECT_EQ(unfollowed.linkEndChs, (std::array<std::uint8_t, 3>{15, 63, 29}));
  EXPECT_EQ(unfollowed.linkSizeSectors, 10080u);
  EXPECT_EQ(recordKind(parsed.records[4]), kKindExtraMbrArea);
}

// A backup keeps as many tables as the boot menu lists, 100: a disk with
// more gets no file (an older one stays), and the run ends with 1. The
// tables of a chain the scan does not follow (0Fh) count the same.
TEST_F(TofileTest, MoreTablesThanTheBootMenuKeepsGiveNoBackup) {
  struct Case {
    std::size_t tables;
    std::uint8_t extendedType;
    bool saved;
  };
  for (const Case c : {Case{100, 0x05, true}, Case{101, 0x05, false}, Case{100, 0x0F, true},
                       Case{101, 0x0F, false}}) {
    SCOPED_TRACE(std::to_string(c.tables) + " tables, extended type " + std::to_string(c.extendedType));
    chainDisplayDisk(image(), c.tables, c.extendedType);
    writeFile(backup(), Bytes{7, 7, 7});
    const std::string name = backup().string();
    const std::string warning = " ( Warning: " + name + " already exist. )\n";
    if (c.saved) {
      ASSERT_EQ(runTofile(), 0);
      EXPECT_EQ(out, saved(warning + " sure  Y/N ?  file '" + name + "' write Ok. \n"));
      const ParsedBackup parsed = parse(readFile(backup()));
      ASSERT_EQ(parsed.records.size(), 100u + 62u);
      EXPECT_EQ(recordKind(parsed.records[99]), kKindExtendedTable);
      EXPECT_EQ(recordLba(parsed.records[99]), 1008u + 98u * 126u);
      EXPECT_EQ(recordKind(parsed.records[100]), kKindExtraMbrArea);
    } else {
      EXPECT_EQ(runTofile(), 1);
      EXPECT_EQ(out, saved(warning + " sure  Y/N ?  HDD#1 holds more partition tables than a backup "
                                     "keeps (100): file '" + name + "' not written. \n"));
      EXPECT_EQ(readFile(backup()), (Bytes{7, 7, 7}));
    }
  }
}

// A linked table that cannot be read (a read error, a link beyond the end
// of the disk): named, the rest saved, and the run ends with 1.
TEST_F(TofileTest, UnreadableLinkedTableIsNamedAndTheRestSaved) {
  struct Case {
    const char* name;
    std::vector<platform::Fault> faults;
    std::uint32_t link;  // the first logical drive's link, relative to the extended partition
    std::string line;
  };
  const Case cases[] = {
      {"read error", {{platform::FaultKind::readSector, 15120}}, 5040,
       " HDD#1 cannot read the extended partition table at 15/0/1 (LBA=15120). \n"},
      {"link beyond the end", {}, 100000,
       " HDD#1 cannot read the extended partition table at 15/0/1 (LBA=110080). \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(backup());
    DiskImage disk = extendedDisplayDisk(image());
    Bytes table = disk.readSector(10080);
    PartitionEntry link = loadPartitionEntry(table, 1);
    link.startLba = c.link;
    storePartitionEntry(table, 1, link);
    disk.writeSector(10080, table);
    EXPECT_EQ(runTofile(c.faults), 1);
    EXPECT_EQ(out, saved(" sure  Y/N ? " + c.line + " file '" + backup().string() + "' write Ok. \n"));
    const ParsedBackup parsed = parse(readFile(backup()));
    const std::array<std::uint64_t, 3> tables = {0, 10080, 20160};
    ASSERT_EQ(parsed.records.size(), tables.size() + 62u);
    for (std::size_t t = 0; t < tables.size(); ++t) EXPECT_EQ(recordLba(parsed.records[t]), tables[t]);
  }
}

// A chain whose last table links back to its first, or a 0Fh chain whose
// table links to itself: the backup holds each table once, which is every
// table the chains reach, and names the loop.
TEST_F(TofileTest, ChainThatLoopsIsSavedOnceRoundAndNamed) {
  struct Case {
    std::uint64_t table;
    std::uint64_t target;
    std::uint64_t extended;
    std::string line;
  };
  const Case cases[] = {
      {15120, 10080, 10080,
       " HDD#1 the extended partition tables loop back to 10/0/1 (LBA=10080): the list ends there. \n"},
      {20160, 20160, 20160,
       " HDD#1 the extended partition tables loop back to 20/0/1 (LBA=20160): the list ends there. \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    fs::remove(backup());
    DiskImage disk = extendedDisplayDisk(image());
    linkTableBack(disk, c.table, c.target, c.extended);
    ASSERT_EQ(runTofile(), 0);
    EXPECT_EQ(out, saved(" sure  Y/N ? " + c.line + " file '" + backup().string() + "' write Ok. \n"));
    const ParsedBackup parsed = parse(readFile(backup()));
    const std::array<std::uint64_t, 4> tables = {0, 10080, 15120, 20160};
    ASSERT_EQ(parsed.records.size(), tables.size() + 62u);
    for (std::size_t t = 0; t < tables.size(); ++t) EXPECT_EQ(recordLba(parsed.records[t]), tables[t]);
    EXPECT_EQ(recordKind(parsed.records[tables.size()]), kKindExtraMbrArea);
  }
}

TEST_F(TofileTest, HeaderCarriesTheGeometryTheBiosReports) {
  struct Case {
    const char* name;
    std::uint64_t sectors;
    std::optional<platform::GeometryCounts> override;
  };
  const Case cases[] = {
      {"16MiB", 32768, std::nullopt},
      {"504MiB", 1032192, std::nullopt},
      {"8GiB", 16777216, std::nullopt},
      {"2TiB", 4294967295ull, std::nullopt},
      {"override", 32768, platform::GeometryCounts{.cylinders = 2, .heads = 255, .sectorsPerTrack = 63}},
      {"overrideSmallTrack", 32768, platform::GeometryCounts{.cylinders = 64, .heads = 16, .sectorsPerTrack = 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(backup());
    DiskImage disk(image(), c.sectors);
    firstPartitionOnHeadOne(disk);
    TextInput in("y\n");
    platform::DriveConfig config = disks();
    config.hardDisks[0].geometry = c.override;
    CommandRun run(config, in.file());
    run.ctx.settings.fileName = backup().string();
    ASSERT_EQ(tool::commandTofile(run.ctx), 0) << run.out.text();

    const platform::DriveParameters bios = run.disk.getParameters(0x80);
    const Chs last = unpackChsRegisters(bios.cx, bios.dh);
    const Bytes header = parse(readFile(backup())).header;
    EXPECT_EQ(header[10] | (header[11] << 8), last.cylinder);
    EXPECT_EQ(header[12], last.head);
    EXPECT_EQ(header[13], last.sector);
    if (c.override) {
      EXPECT_EQ(last.cylinder, c.override->cylinders - 1);
      EXPECT_EQ(last.head, c.override->heads - 1);
      EXPECT_EQ(last.sector, c.override->sectorsPerTrack);
    }
    // The area follows the drive's track: the partition starts on head 1.
    EXPECT_EQ(parse(readFile(backup())).records.size(), 1u + last.sector - 1u);
  }
}

TEST_F(TofileTest, V1SavesSectorOneAsAnMbrImage) {
  DiskImage disk = extendedDisplayDisk(image());
  ASSERT_EQ(runTofile({}, tool::IplType::v1), 0);
  EXPECT_EQ(out, " backup HDD#1 IPL to file '" + backup().string() + "' \n sure  Y/N ?  file '" +
                     backup().string() + "' write Ok. \n");
  EXPECT_EQ(readFile(backup()), disk.readSector(0));
  EXPECT_EQ(tool::examineFile(backup().string()).kind, tool::FileKind::mbrImage);
}

TEST_F(TofileTest, NoToSureWritesNothing) {
  extendedDisplayDisk(image());
  writeFile(backup(), Bytes{1, 2, 3});
  for (const tool::IplType type : {tool::IplType::v1, tool::IplType::v2}) {
    EXPECT_EQ(runTofile({}, type, "n\n"), 0);
    EXPECT_TRUE(out.ends_with(" ( Warning: " + backup().string() + " already exist. )\n sure  Y/N ? "))
        << out;
    EXPECT_EQ(readFile(backup()), (Bytes{1, 2, 3}));
  }
}

// Whatever goes wrong, an older backup under the name stays as it was, the
// run says why and ends with 1; no half-written file is left beside it.
TEST_F(TofileTest, FailedRunKeepsTheOldBackupAndEndsWithOne) {
  struct Case {
    const char* name;
    std::vector<platform::Fault> faults;
    tool::IplType type;
    std::string lines;  // after " sure  Y/N ? "
  };
  const std::string name = backup().string();
  const Case cases[] = {
      {"unreadableMbr", {{platform::FaultKind::readSector, 0}}, tool::IplType::v2,
       " HDD#1 cannot read the MBR. \n file '" + name + "' not written. \n"},
      {"unreadableAreaSector", {{platform::FaultKind::readSector, 40}}, tool::IplType::v2,
       "cannot read disk(HDD1) CHS=0/0/41 len=1 err=12\n file '" + name + "' write error 5. "},
      {"unreadableMbrV1", {{platform::FaultKind::readSector, 0}}, tool::IplType::v1,
       " HDD#1 read error C \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extendedDisplayDisk(image());
    const Bytes old = {7, 7, 7};
    writeFile(backup(), old);
    const int code = runTofile(c.faults, c.type);
    EXPECT_EQ(code, c.type == tool::IplType::v1 ? 0x0C : 1);
    EXPECT_TRUE(out.ends_with(" already exist. )\n sure  Y/N ? " + c.lines)) << out;
    EXPECT_EQ(readFile(backup()), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "a stage was left behind";
  }
}

// A backup that does not fit (past a file-size limit, as on a full disk):
// the write error, and 1.
TEST_F(TofileTest, WriteThatFailsEndsWithOne) {
  extendedDisplayDisk(image());
  int code = 0;
  {
    const FileSizeLimit limit(1000);
    code = runTofile();
  }
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(out.ends_with(" sure  Y/N ?  file '" + backup().string() + "' write error " + std::to_string(EFBIG) + ". ")) << out;
  EXPECT_EQ(err, std::string(std::strerror(EFBIG)) + "\n");
  EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(TofileTest, FileThatCannotBeCreatedEndsWithOne) {
  extendedDisplayDisk(image());
  TextInput in("y\n");
  CommandRun run(disks(), in.file());
  const std::string name = (dir / "no-such-folder" / "backup.bin").string();
  run.ctx.settings.fileName = name;
  EXPECT_EQ(tool::commandTofile(run.ctx), 1);
  EXPECT_TRUE(run.out.text().ends_with(" sure  Y/N ?  file '" + name + "' cannot open error 2. "));
  EXPECT_EQ(run.err.text(), "No such file or directory\n");
}

}  // namespace
}  // namespace kavrex::test

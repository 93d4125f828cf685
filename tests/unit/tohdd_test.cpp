// tohdd in-process over disk images: the six checks from files made for
// them, the questions and answers, the bu= copy and buonly, the restore of
// an MBR image, and a write failure at every record of a small file.

#include "tool/commands/tohdd.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/target_line.hpp"
#include "tests/support/text_input.hpp"
#include "tests/unit/display_disks.hpp"
#include "tests/unit/display_test_support.hpp"
#include "tool/commands/tofile.hpp"
#include "tool/records/backup_file.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A sector whose bytes name it and the seed, so that every sector a restore
// writes shows where it came from.
Bytes patternSector(std::uint64_t lba, std::uint8_t seed) {
  Bytes sector(kSectorBytes);
  for (std::size_t i = 0; i < sector.size(); ++i) {
    sector[i] = static_cast<std::uint8_t>(seed + lba * 31 + i * 7);
  }
  return sector;
}

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

class TohddTest : public DisplayDiskTest {
 protected:
  fs::path image() const { return dir / "disk1.img"; }
  fs::path backup() const { return dir / "backup.bin"; }
  fs::path copy() const { return dir / "copy.bin"; }

  // One run of a command over HDD#1 (and HDD#2 when there is a disk2.img)
  // with the answers given.
  Outcome run(int (*command)(tool::Context&), const fs::path& file, const std::string& answers,
              std::vector<platform::Fault> faults = {}, tool::IplType type = tool::IplType::v2,
              std::uint8_t drive = 0x80, std::optional<fs::path> buFile = std::nullopt,
              bool buOnly = false) {
    TextInput in(answers);
    platform::DriveConfig config = disks(std::move(faults));
    if (fs::exists(dir / "disk2.img")) config.hardDisks.push_back({(dir / "disk2.img").string(), {}, false, {}});
    CommandRun r(config, in.file());
    r.ctx.settings.iplType = type;
    r.ctx.settings.drive = drive;
    r.ctx.settings.fileName = file.string();
    if (buFile) r.ctx.settings.buFileName = buFile->string();
    r.ctx.settings.buOnly = buOnly;
    Outcome outcome;
    outcome.code = command(r.ctx);
    outcome.out = r.out.text();
    outcome.err = r.err.text();
    return outcome;
  }
  Outcome tofile(const fs::path& file, std::uint8_t drive = 0x80) {
    return run(tool::commandTofile, file, "y\n", {}, tool::IplType::v2, drive);
  }
  Outcome tohdd(const fs::path& file, const std::string& answers, std::vector<platform::Fault> faults = {},
                std::optional<fs::path> buFile = std::nullopt, bool buOnly = false) {
    return run(tool::commandTohdd, file, answers, std::move(faults), tool::IplType::v2, 0x80,
               std::move(buFile), buOnly);
  }

  std::string opening(const fs::path& file) const {
    return " restore file '" + file.string() + "' to HDD#1 \n check restore file and HDD#1 ...\n" +
           targetLine("HDD#1", image()) + " ready ?  Y/N ? \n";
  }
};

// A small disk: the first partition at 0/0/5, so the extraMBR area is
// sectors 2 to 5, and an extended partition with one logical drive; the
// first track holds named sectors.
DiskImage smallDisk(const fs::path& path) {
  DiskImage image(path, kDisplayDiskSectors);
  image.setPrimary(0, {.type = 0x06, .startLba = 4, .sizeSectors = 1004});
  const std::array<LogicalSpec, 1> logicals = {{{.type = 0x83, .sizeSectors = 2000}}};
  image.setExtended(1, {.startLba = 1008, .sizeSectors = 5040}, logicals);
  for (std::uint64_t lba = 1; lba < 63; ++lba) image.writeSector(lba, patternSector(lba, 0x10));
  return image;
}
constexpr std::array<std::uint64_t, 6> kSmallDiskRecordLbas = {0, 1008, 1, 2, 3, 4};

// What a user's mishap leaves: other bytes in every sector the backup holds.
void damage(DiskImage& image, std::span<const std::uint64_t> lbas) {
  for (const std::uint64_t lba : lbas) image.writeSector(lba, patternSector(lba, 0xA0));
}

std::vector<Bytes> sectorsAt(const DiskImage& image, std::span<const std::uint64_t> lbas) {
  std::vector<Bytes> sectors;
  for (const std::uint64_t lba : lbas) sectors.push_back(image.readSector(lba));
  return sectors;
}

// Backup files made for one check each. Each starts from the tofile backup
// of a disk (a 63-sector track, the first partition at 0/0/5) and changes
// what the check looks at.
struct CheckCase {
  const char* name;
  void (*edit)(std::vector<SectorRecordBytes>& records, Bytes& header);
  std::string lines;  // the check lines, between the opening and the rest
  bool error;
  std::optional<platform::GeometryCounts> target = std::nullopt;  // HDD#1's, if not its own
};

void nothing(std::vector<SectorRecordBytes>&, Bytes&) {}
void anotherGeometry(std::vector<SectorRecordBytes>&, Bytes& header) { header[12] = 254; }
void twoDrives(std::vector<SectorRecordBytes>& records, Bytes&) { records[2][kRecordDriveOffset] = 0x81; }
void fromSecondDisk(std::vector<SectorRecordBytes>& records, Bytes&) {
  for (auto& r : records) r[kRecordDriveOffset] = 0x81;
}
// Area records to sector 63 from a disk of 63-sector tracks, restored to a
// drive of 32: the header says 63 as well.
// The first partition moves off the first track, so that the area does not
// overlap it as well.
void areaToSector63On32(std::vector<SectorRecordBytes>& records, Bytes&) {
  Bytes mbr(records[0].begin() + 16, records[0].end());
  storePartitionEntry(mbr, 0, PartitionEntry{.start = {0, 1, 1}, .type = 0x06, .end = {0, 1, 32},
                                             .startLba = 32, .sizeSectors = 32});
  std::copy(mbr.begin(), mbr.end(), records[0].begin() + 16);
  SectorRecordBytes last = records.back();
  storeChs(last, kRecordChsOffset, Chs{0, 0, 63});
  store32(last, kRecordLbaOffset, 62);
  records.push_back(last);
}
// Area records to the given sector in a file made on a drive of 32-sector
// tracks like the target: sector 33 lies past the track, on the next head,
// and so past the first track's end where the first partition may start.
void areaToSectorOn32(std::vector<SectorRecordBytes>& records, Bytes& header, std::uint8_t lastSector) {
  areaToSector63On32(records, header);
  storeChs(records.back(), kRecordChsOffset, Chs{0, 0, lastSector});
  store32(records.back(), kRecordLbaOffset, lastSector - 1U);
  store16(header, tool::kBackupLastCylinderOffset, 29);
  header[tool::kBackupLastHeadOffset] = 15;
  header[tool::kBackupSectorsPerTrackOffset] = 32;
}
void areaToSector33On32(std::vector<SectorRecordBytes>& records, Bytes& header) {
  areaToSectorOn32(records, header, 33);
}
void areaToSector32On32(std::vector<SectorRecordBytes>& records, Bytes& header) {
  areaToSectorOn32(records, header, 32);
}
// The MBR's first partition at 0/0/40, the area to sector 41 or 40.
void partitionAt40(std::vector<SectorRecordBytes>& records, std::uint8_t lastSector) {
  Bytes mbr(records[0].begin() + 16, records[0].end());
  PartitionEntry first = loadPartitionEntry(mbr, 0);
  first.start = Chs{0, 0, 40};
  storePartitionEntry(mbr, 0, first);
  std::copy(mbr.begin(), mbr.end(), records[0].begin() + 16);
  SectorRecordBytes area = records.back();
  for (std::uint8_t s = 6; s <= lastSector; ++s) {
    storeChs(area, kRecordChsOffset, Chs{0, 0, s});
    store32(area, kRecordLbaOffset, s - 1U);
    records.push_back(area);
  }
}
void overlap41(std::vector<SectorRecordBytes>& records, Bytes&) { partitionAt40(records, 41); }
void upTo40(std::vector<SectorRecordBytes>& records, Bytes&) { partitionAt40(records, 40); }
// An extended table where the disk's chain has none.
void tableTheDiskLacks(std::vector<SectorRecordBytes>& records, Bytes&) {
  store32(records[1], kRecordLbaOffset, 2016);
  storeChs(records[1], kRecordChsOffset, Chs{2, 0, 1});
}

TEST_F(TohddTest, EachCheckFromAFileMadeForIt) {
  const std::string file = backup().string();
  const CheckCase cases[] = {
      {"sameDisk", nothing, "", false},
      {"anotherGeometry", anotherGeometry,
       " E:do not match C/H/S size " + file + "(28/254/63) and HDD#1(28/15/63)\n", true},
      {"twoDrives", twoDrives,
       " E:multi drive data in '" + file + "' \n W:do not match tofile backup(HDD#2) and backup(HDD#1) \n",
       true},
      {"fromSecondDisk", fromSecondDisk,
       " W:do not match tofile backup(HDD#2) and backup(HDD#1) \n", false},
      {"areaToSector63On32", areaToSector63On32,
       " E:do not match C/H/S size " + file + "(28/15/63) and HDD#1(29/15/32)\n"
       " E:do not restore extraMBR sectors backup(63 sectors) to HDD#1(32 sectors)\n", true,
       platform::GeometryCounts{.cylinders = 30, .heads = 16, .sectorsPerTrack = 32}},
      {"areaToSector33On32", areaToSector33On32,
       " E:do not restore extraMBR sectors backup(33 sectors) to HDD#1(32 sectors)\n"
       " E:overrapped restore extraMBR and restore first partition \n", true,
       platform::GeometryCounts{.cylinders = 30, .heads = 16, .sectorsPerTrack = 32}},
      {"areaToSector32On32", areaToSector32On32, "", false,
       platform::GeometryCounts{.cylinders = 30, .heads = 16, .sectorsPerTrack = 32}},
      {"overlap41", overlap41, " E:overrapped restore extraMBR and restore first partition \n", true},
      {"upTo40", upTo40, "", false},
      {"tableTheDiskLacks", tableTheDiskLacks, " W:restore non-backupped partition table \n", false},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    smallDisk(image());
    ASSERT_EQ(tofile(backup()).code, 0);
    const Bytes made = readFile(backup());
    Bytes header(made.begin(), made.begin() + 32);
    std::vector<SectorRecordBytes> records;
    for (std::size_t at = 32; at < made.size(); at += 528) {
      std::copy_n(made.begin() + static_cast<std::ptrdiff_t>(at), 528, records.emplace_back().begin());
    }
    c.edit(records, header);
    Bytes edited = header;
    for (const auto& r : records) edited.insert(edited.end(), r.begin(), r.end());
    writeFile(backup(), edited);
    platform::DriveConfig config = disks();
    config.hardDisks[0].geometry = c.target;
    const Bytes before = readFile(image());

    TextInput in("y\nn\nn\nn\nn\n");
    CommandRun r(config, in.file());
    r.ctx.settings.fileName = file;
    const int code = tool::commandTohdd(r.ctx);
    const std::string out = r.out.text();
    const std::string warned = c.lines.find(" W:") != std::string::npos
                                   ? "warning. restore invalid ipl and partition tables. all data damage to HDD#1.\n"
                                   : "";
    const std::string flagged = c.lines.empty() ? "" : "\n" + warned;
    if (c.error) {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(out, opening(backup()) + c.lines + flagged + "data or operation error.\n");
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(out.starts_with(opening(backup()) + c.lines + flagged + "\n restore to HDD#1.\n restore MBR ? "))
          << out;
    }
    EXPECT_EQ(readFile(image()), before) << "an answered no or a refusal wrote to the disk";
  }
}

TEST_F(TohddTest, SameDiskRestoredWithYesToEveryClass) {
  DiskImage disk = smallDisk(image());
  ASSERT_EQ(tofile(backup()).code, 0);
  const std::vector<Bytes> saved = sectorsAt(disk, kSmallDiskRecordLbas);
  damage(disk, kSmallDiskRecordLbas);

  const Outcome restored = tohdd(backup(), "y\ny\ny\ny\ny\n");
  EXPECT_EQ(restored.code, 0);
  // The damaged MBR links to no table, so the saved one is non-backupped now.
  EXPECT_EQ(restored.out,
            opening(backup()) + " W:restore non-backupped partition table \n\n"
            "warning. restore invalid ipl and partition tables. all data damage to HDD#1.\n\n"
            " restore to HDD#1.\n restore MBR ?  Y/N ?  restore extension partition tables ?  Y/N ? "
            " restore extraMBR sectors ?  Y/N ?  restore '" + backup().string() + "' to HDD#1 start.\n"
            " sure ?  Y/N ? \n"
            "0/0/1  restore to HDD#1\n1/0/1  restore to HDD#1\n0/0/2  restore to HDD#1\n"
            "0/0/3  restore to HDD#1\n0/0/4  restore to HDD#1\n0/0/5  restore to HDD#1\n");
  EXPECT_EQ(restored.err, "");
  EXPECT_EQ(sectorsAt(disk, kSmallDiskRecordLbas), saved);
}

// Each class goes back alone when it alone gets a yes; no to all of them,
// to " ready ? " or to " sure ? " writes nothing, says nothing more and ends
// with 0.
TEST_F(TohddTest, AnswersChooseTheClassesWritten) {
  struct Case {
    const char* name;
    std::string answers;
    std::vector<std::uint64_t> written;
  };
  const Case cases[] = {
      {"mbrOnly", "y\ny\nn\nn\ny\n", {0}},
      {"extensionOnly", "y\nn\ny\nn\ny\n", {1008}},
      {"areaOnly", "y\nn\nn\ny\ny\n", {1, 2, 3, 4}},
      {"noToAll", "y\nn\nn\nn\n", {}},
      {"noToReady", "n\n", {}},
      {"noToSure", "y\ny\ny\ny\nn\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiskImage disk = smallDisk(image());
    ASSERT_EQ(tofile(backup()).code, 0);
    const std::vector<Bytes> saved = sectorsAt(disk, kSmallDiskRecordLbas);
    // Damaged apart from the MBR, so that the checks stay quiet.
    damage(disk, std::span(kSmallDiskRecordLbas).subspan(1));
    const std::vector<Bytes> damaged = sectorsAt(disk, kSmallDiskRecordLbas);

    const Outcome outcome = tohdd(backup(), c.answers);
    EXPECT_EQ(outcome.code, 0);
    for (std::size_t k = 0; k < kSmallDiskRecordLbas.size(); ++k) {
      const std::uint64_t lba = kSmallDiskRecordLbas[k];
      const bool chosen = std::find(c.written.begin(), c.written.end(), lba) != c.written.end();
      EXPECT_EQ(disk.readSector(lba), chosen ? saved[k] : damaged[k]) << "LBA " << lba;
    }
    const std::size_t lines = std::count(outcome.out.begin(), outcome.out.end(), '\n');
    if (c.written.empty()) {
      EXPECT_TRUE(outcome.out.ends_with("Y/N ? ")) << outcome.out;
    } else {
      EXPECT_TRUE(outcome.out.ends_with("restore to HDD#1\n"));
      EXPECT_EQ(lines, 8 + c.written.size());
    }
  }
}

// An extended table on a 1 MiB boundary (2/0/33 here) is no sector 1 of a
// head 0, yet its record is of kind 05h: it is offered and written as an
// extension table.
TEST_F(TohddTest, ExtendedTableOffHeadZeroSectorOneIsOfferedAsOne) {
  DiskImage disk(image(), kDisplayDiskSectors);
  disk.setPrimary(0, {.type = 0x06, .startLba = 63, .sizeSectors = 1953});
  const std::array<LogicalSpec, 1> logicals = {{{.type = 0x83, .sizeSectors = 2000, .gapSectors = 2048}}};
  disk.setExtended(1, {.startLba = 2048, .sizeSectors = 8192}, logicals);
  ASSERT_EQ(disk.chsOf(2048), (Chs{2, 0, 33}));
  ASSERT_EQ(tofile(backup()).code, 0);
  const Bytes table = disk.readSector(2048);
  const std::array<std::uint64_t, 1> ebr = {2048};
  damage(disk, ebr);

  const Outcome outcome = tohdd(backup(), "y\nn\ny\nn\ny\n");
  EXPECT_EQ(outcome.code, 0);
  EXPECT_NE(outcome.out.find(" restore MBR ?  Y/N ?  restore extension partition tables ?  Y/N ?  "
                             "restore extraMBR sectors ?  Y/N ?  restore '"),
            std::string::npos)
      << outcome.out;
  EXPECT_TRUE(outcome.out.ends_with("\n2/0/33  restore to HDD#1\n")) << outcome.out;
  EXPECT_EQ(disk.readSector(2048), table);
}

TEST_F(TohddTest, FileOfTheSecondDiskGoesToTheFirstAfterTheWarning) {
  const DiskImage second = smallDisk(dir / "disk2.img");
  DiskImage first(image(), kDisplayDiskSectors);
  ASSERT_EQ(tofile(backup(), 0x81).code, 0);
  const Outcome outcome = tohdd(backup(), "y\ny\ny\ny\ny\n");
  EXPECT_EQ(outcome.code, 0);
  EXPECT_TRUE(outcome.out.starts_with(opening(backup()) +
                                      " W:do not match tofile backup(HDD#2) and backup(HDD#1) \n"
                                      " W:restore non-backupped partition table \n\n"
                                      "warning. restore invalid ipl and partition tables. all data "
                                      "damage to HDD#1.\n\n restore to HDD#1.\n"))
      << outcome.out;
  EXPECT_EQ(sectorsAt(first, kSmallDiskRecordLbas), sectorsAt(second, kSmallDiskRecordLbas));
}

// The copy takes every chosen sector as it was; buonly leaves the disk as
// it is and says nothing of restoring to it.
TEST_F(TohddTest, BuOnlyFillsTheCopyAndWritesNothing) {
  DiskImage disk = smallDisk(image());
  ASSERT_EQ(tofile(backup()).code, 0);
  damage(disk, std::span(kSmallDiskRecordLbas).subspan(1));
  const Bytes before = readFile(image());

  const Outcome outcome = tohdd(backup(), "y\ny\ny\ny\ny\n", {}, copy(), true);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(readFile(image()), before);
  EXPECT_EQ(outcome.out.find(" restore to HDD#1."), std::string::npos);
  EXPECT_NE(outcome.out.find("\n (backup to " + copy().string() + ")\n restore MBR ? "), std::string::npos);
  EXPECT_NE(outcome.out.find("\n1/0/1  read HDD#1. write to backup. \n"), std::string::npos) << outcome.out;

  const Bytes copied = readFile(copy());
  ASSERT_EQ(copied.size(), 32 + 528 * kSmallDiskRecordLbas.size());
  for (std::size_t k = 0; k < kSmallDiskRecordLbas.size(); ++k) {
    const Bytes sector = disk.readSector(kSmallDiskRecordLbas[k]);
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), copied.begin() + 32 + 528 * k + 16)) << k;
  }
}

// Beyond the reach of C/H/S (the 1023 marker cylinder, or an LBA above
// FF0000h) a record's line names its LBA too. buonly without bu= shows the
// lines alone.
TEST_F(TohddTest, AddressLinesNameTheLbaBeyondChsReach) {
  smallDisk(image());
  ASSERT_EQ(tofile(backup()).code, 0);
  Bytes file = readFile(backup());
  const Bytes empty(kSectorBytes, 0);
  const std::vector<SectorRecordBytes> others = {
      record(kKindOther, {1023, 15, 63}, 20000, empty),
      record(kKindOther, {1022, 0, 1}, 0x00FEFFFF, empty),
      record(kKindOther, {100, 0, 2}, 0x00FF0000, empty),
      record(kKindOther, {100, 0, 3}, 0x00FF0001, empty),
      record(kKindOther, {100, 0, 4}, 0x01000000, empty),
  };
  for (const auto& r : others) file.insert(file.end(), r.begin(), r.end());
  writeFile(backup(), file);
  const Bytes before = readFile(image());

  const Outcome outcome = tohdd(backup(), "y\nn\nn\nn\ny\ny\n", {}, std::nullopt, true);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_TRUE(outcome.out.ends_with(" restore other sectors ?  Y/N ?  restore '" +
                                    backup().string() + "' to HDD#1 start.\n sure ?  Y/N ? \n"
                                    "1023/15/63 (LBA=20000)  \n"
                                    "1022/0/1  \n"
                                    "100/0/2  \n"
                                    "100/0/3 (LBA=16711681)  \n"
                                    "100/0/4 (LBA=16777216)  \n"))
      << outcome.out;
  EXPECT_EQ(readFile(image()), before);
}

TEST_F(TohddTest, ExistingCopyFileStopsTheRestoreWithOne) {
  DiskImage disk = smallDisk(image());
  ASSERT_EQ(tofile(backup()).code, 0);
  damage(disk, std::span(kSmallDiskRecordLbas).subspan(1));
  const Bytes before = readFile(image());
  writeFile(copy(), Bytes{9});
  const Outcome outcome = tohdd(backup(), "y\ny\ny\ny\ny\n", {}, copy());
  EXPECT_EQ(outcome.code, 1);
  EXPECT_TRUE(outcome.out.ends_with(" sure ?  Y/N ?  file '" + copy().string() +
                                    "' already exist or cannot access.\n"))
      << outcome.out;
  EXPECT_EQ(readFile(image()), before);
  EXPECT_EQ(readFile(copy()), Bytes{9});
}

// A write that fails at the k-th record: the records before it are on the
// disk, it and the later ones are not, and the copy, restored, gives back
// the disk as it was before the run. A failure at the first record leaves
// the disk as it was, and the copy, which would only be in the way of the
// next run, is removed.
TEST_F(TohddTest, WriteFailureAtEachRecordStopsLaterWritesAndTheCopyUndoesTheRest) {
  for (std::size_t k = 0; k < kSmallDiskRecordLbas.size(); ++k) {
    SCOPED_TRACE(k);
    DiskImage disk = smallDisk(image());
    ASSERT_EQ(tofile(backup()).code, 0);
    const std::vector<Bytes> saved = sectorsAt(disk, kSmallDiskRecordLbas);
    damage(disk, std::span(kSmallDiskRecordLbas).subspan(1));
    const Bytes beforeRun = readFile(image());
    const std::vector<Bytes> damaged = sectorsAt(disk, kSmallDiskRecordLbas);
    fs::remove(copy());

    const std::uint64_t failing = kSmallDiskRecordLbas[k];
    const Outcome failed =
        tohdd(backup(), "y\ny\ny\ny\ny\n", {{platform::FaultKind::writeSector, failing}}, copy());
    EXPECT_EQ(failed.code, 1);
    EXPECT_NE(failed.out.find("restore to HDD#1\n cannot restore to HDD#1. \n"), std::string::npos);
    for (std::size_t j = 0; j < kSmallDiskRecordLbas.size(); ++j) {
      EXPECT_EQ(disk.readSector(kSmallDiskRecordLbas[j]), j < k ? saved[j] : damaged[j]) << j;
    }
    if (k == 0) {
      EXPECT_TRUE(failed.out.ends_with(" file '" + copy().string() +
                                       "' removed: nothing was written to HDD#1. \n"))
          << failed.out;
      EXPECT_FALSE(fs::exists(copy()));
      EXPECT_EQ(readFile(image()), beforeRun);
      continue;
    }
    // Every chosen sector went to the copy, the ones after the failure too.
    EXPECT_EQ(readFile(copy()).size(), 32 + 528 * kSmallDiskRecordLbas.size());

    const Outcome undone = tohdd(copy(), "y\ny\ny\ny\ny\ny\n");
    EXPECT_EQ(undone.code, 0) << undone.out;
    EXPECT_EQ(readFile(image()), beforeRun);
  }
}

TEST_F(TohddTest, MbrImageGoesBackToSectorOne) {
  DiskImage disk = smallDisk(image());
  const Bytes image512 = patternSector(0, 0x55);
  writeFile(dir / "mbr.bin", image512);
  const Bytes before = readFile(image());
  const std::string opening = " restore file '" + (dir / "mbr.bin").string() + "' to HDD#1 IPL \n" +
                              targetLine("HDD#1", image()) + " sure  Y/N ? ";

  const Outcome no = run(tool::commandTohdd, dir / "mbr.bin", "n\n", {}, tool::IplType::v1);
  EXPECT_EQ(no.code, 0);
  EXPECT_EQ(no.out, opening);
  EXPECT_EQ(readFile(image()), before);

  const Outcome failed = run(tool::commandTohdd, dir / "mbr.bin", "y\n",
                             {{platform::FaultKind::writeSector, 0}}, tool::IplType::v1);
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.out, opening + " HDD#1 write error C \n");
  EXPECT_EQ(readFile(image()), before);

  const Outcome yes = run(tool::commandTohdd, dir / "mbr.bin", "y\n", {}, tool::IplType::v1);
  EXPECT_EQ(yes.code, 0);
  EXPECT_EQ(yes.out, opening + " HDD#1 write Ok. \n");
  EXPECT_EQ(disk.readSector(0), image512);
}

}  // namespace
}  // namespace kavrex::test

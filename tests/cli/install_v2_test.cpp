// inst and fdinst with V2, end to end: the real binary on disk images in a
// temporary folder, answers on standard input. The dialogues are compared
// as whole texts, the images byte by byte with what was there before, and
// the bu= copy record by record with the sectors it saved.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/backup_format.hpp"
#include "common/bytes.hpp"
#include "common/option_sector.hpp"
#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"
#include "common/v2_layout.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/cli/install_cli.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"
#include "tool/disk/reported_geometry.hpp"
#include "tool/ipl/track_zero.hpp"
#include "tool/records/backup_file.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kHardDiskSectors = 16384;  // 8 MiB
constexpr std::uint64_t kFloppySectors = 2880;     // 1.44 MB
constexpr std::size_t kMbrCodeBytes = v2::kMbrStageBytes;       // 404
constexpr std::size_t kOptionSectorLba = tool::trackZeroLba(tool::kOptionSectorNumber);
using tool::kV2InstallSectors;

const std::string kOpening = " install V2 IPL to HDD#1 ";
const std::string kCleanCode = "zeros (no boot code)";
const std::string kInstalledCode = "kavrex V2 'kavrex200', checksum of sectors 2-14 valid";

// The target line and the first question, for the disk as it is before the
// install.
std::string ready(const DiskImage& disk, const std::string& replaces = kCleanCode) {
  return "\n" + targetLine("HDD#1", disk.path(), replaces) + " check disk information. ready ?  Y/N ? ";
}
const std::string kSure = " sure ?  Y/N ? ";
// The answers of a run that installs: ready, sure. A fresh install writes
// "int13h extension access" = "always" and asks nothing about it, whatever
// geometry cleanDisk()'s sfdisk table was made for.
const std::string kInstallAnswers = "y\ny\n";
const std::string kForeignWarning =
    "\a\nHDD#1 extraMBR sector, already used other program or tools or drivers.\n\n";

// What a line of the write loop shows for sector s, by the steps it runs.
enum class Step { addressOnly, write, copyAndWrite, copyOnly };

std::string writeLine(std::uint32_t sector, Step step) {
  std::string line = "0/0/" + std::to_string(sector) + "  ";
  if (step == Step::copyAndWrite || step == Step::copyOnly) line += "read HDD#1. write to backup. ";
  if (step == Step::write || step == Step::copyAndWrite) line += "write to HDD#1";
  return line + "\n";
}

// The order of the writes: sectors 2 to 14, then sector 1, so that a cut
// leaves the old MBR or a complete install.
std::vector<std::uint32_t> writeOrder() {
  std::vector<std::uint32_t> order;
  for (std::uint32_t s = 2; s <= kV2InstallSectors; ++s) order.push_back(s);
  order.push_back(1);
  return order;
}

std::string writeLines(Step step) {
  std::string lines;
  for (const std::uint32_t s : writeOrder()) lines += writeLine(s, step);
  return lines;
}

// The fourteen sectors an install to `drive` writes, as the MBR stage and
// the C++ checksum reference have them; sector 1 behind the code as `mbr`.
Bytes installedSectors(std::uint8_t drive, const Bytes& mbr) {
  const std::vector<std::uint8_t> segment = preparedV2Segment(drive);
  Bytes sectors = mbr;
  std::copy_n(segment.begin() + v2::MbrSector, kMbrCodeBytes, sectors.begin());
  sectors.insert(sectors.end(), segment.begin() + v2::OptionSector, segment.begin() + v2::ExtraSectorsEnd);
  return sectors;
}

bool isFillOfFreeValue(const Bytes& sector) {
  const std::set<std::uint8_t> freeValues = {0x00, 0x40, 0xE5, 0xEE, 0xFF};
  return std::all_of(sector.begin(), sector.end(), [&](std::uint8_t b) { return b == sector[0]; }) &&
         freeValues.count(sector[0]) != 0;
}

// The usage listing of sectors 2 to 14 that all hold this block: each one
// that is not free, tagged, a line break before it when a positive multiple
// of four sectors came before.
std::string installedListing(const Bytes& sectors) {
  std::string listing;
  for (std::uint32_t s = 2; s <= kV2InstallSectors; ++s) {
    const Bytes sector = slice(sectors, (s - 1) * kSectorBytes, s * kSectorBytes);
    if (isFillOfFreeValue(sector)) continue;
    if (listing.empty()) listing = " already used extraMBR sector area (C/H/S):\n";
    const std::uint32_t before = s - 2;
    listing += (before > 0 && before % 4 == 0 ? "\n" : "") + std::string("  0/0/") + std::to_string(s) +
               " (kavrex).";
  }
  return listing.empty() ? listing : listing + "\n";
}

// A disk partitioned by sfdisk with nothing in sectors 2 to 14, data in its
// partition.
DiskImage cleanDisk(const TempDir& dir, const std::string& name = "hdd.img") {
  DiskImage disk(dir / name, kHardDiskSectors);
  partitionWithSfdisk(disk.path(), "label: dos\n2048,8192,c,*\n10240,,83\n");
  for (std::uint64_t lba = 2048; lba < 2056; ++lba) disk.writeSector(lba, patternSector(lba, 0x11));
  return disk;
}

// After an install: sectors 1-14 as `expected`, every other byte as before.
void expectInstalled(const fs::path& image, const Bytes& before, const Bytes& expected) {
  const Bytes after = contentsOf(image);
  ASSERT_EQ(after.size(), before.size());
  const std::size_t end = kV2InstallSectors * kSectorBytes;
  EXPECT_TRUE(slice(after, 0, end) == expected) << "sectors 1-14 differ from the image";
  EXPECT_TRUE(slice(after, end, after.size()) == slice(before, end, before.size()))
      << "bytes beyond sector 14 changed";
}

std::vector<std::string> onDisk(std::vector<std::string> words, const DiskImage& disk,
                                std::vector<std::string> platform = {}) {
  words = withDrives(std::move(words), {disk.path()});
  words.insert(words.end(), platform.begin(), platform.end());
  return words;
}

TEST(InstV2Cli, CleanDiskGetsTheImageBehindItsOwnTable) {
  TempDir dir;
  DiskImage disk = cleanDisk(dir);
  const Bytes before = contentsOf(disk.path());

  const KavrexResult result = runIn(dir, onDisk({"inst"}, disk), kInstallAnswers);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kOpening + ready(disk) + kSure + writeLines(Step::write));
  EXPECT_EQ(result.err, "");

  const Bytes expected = installedSectors(0x80, slice(before, 0, kSectorBytes));
  expectInstalled(disk.path(), before, expected);
  const Bytes after = contentsOf(disk.path());
  // The disk's own bytes of sector 1 behind the code survive; the MBR code
  // loads from HDD#1; sector 14 ends in zeros.
  EXPECT_EQ(slice(after, kMbrCodeBytes, kSectorBytes), slice(before, kMbrCodeBytes, kSectorBytes));
  EXPECT_EQ(after[v2::iplDrive - v2::MbrSector], 0x80);
  EXPECT_EQ(slice(after, 14 * kSectorBytes - 32, 14 * kSectorBytes), Bytes(32, 0));
}

TEST(InstV2Cli, CopyHoldsEverySectorAsItWasWithTheTargetsGeometry) {
  TempDir dir;
  DiskImage disk = cleanDisk(dir);
  for (std::uint64_t lba = 1; lba < kV2InstallSectors; ++lba) disk.writeSector(lba, Bytes(kSectorBytes, 0xE5));
  const Bytes before = contentsOf(disk.path());

  const KavrexResult result = runIn(dir, onDisk({"inst", "bu=copy.bin"}, disk), kInstallAnswers);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kOpening + "\n ( and HDD#1 overwrite sector to backup 'copy.bin' ) " + ready(disk) +
                            " (backup to copy.bin)\n" + kSure +
                            writeLines(Step::copyAndWrite));
  expectInstalled(disk.path(), before, installedSectors(0x80, slice(before, 0, kSectorBytes)));

  const Bytes copy = contentsOf(dir / "copy.bin");
  ASSERT_EQ(copy.size(), 7424u);
  EXPECT_EQ(slice(copy, 0, 10), Bytes(kBackupSignature.begin(), kBackupSignature.end()));
  platform::DriveConfig drives;
  drives.hardDisks.push_back(platform::DriveSpec{disk.path().string(), std::nullopt, false, {}});
  CommandRun run(drives);
  tool::ReportedGeometry geometry;
  ASSERT_EQ(tool::getGeometry(run.ctx, 0x80, geometry), 0);
  EXPECT_EQ(tool::backupHeaderGeometry(copy), geometry);
  // One record a sector, in the order of the writes.
  const std::vector<std::uint32_t> order = writeOrder();
  for (std::uint32_t k = 0; k < kV2InstallSectors; ++k) {
    SCOPED_TRACE("record " + std::to_string(k));
    const std::uint32_t sector = order[k];
    const Bytes record = slice(copy, kBackupHeaderBytes + k * kSectorRecordBytes,
                               kBackupHeaderBytes + (k + 1) * kSectorRecordBytes);
    const SectorRecordHeader header = loadRecordHeader(record);
    EXPECT_EQ(header.kind, sector == 1 ? kKindMbr : kKindExtraMbrArea);
    EXPECT_EQ(header.chs, (Chs{0, 0, static_cast<std::uint8_t>(sector)}));
    EXPECT_EQ(header.drive, 0x80);
    EXPECT_EQ(header.lba, sector - 1);
    EXPECT_TRUE(slice(record, kRecordDataOffset, kSectorRecordBytes) ==
                slice(before, (sector - 1) * kSectorBytes, sector * kSectorBytes));
  }
}

// A second install over the first: the listing of this block's sectors, the
// question, and with yes the option bytes of the disk kept while the hide
// pairs come from the image; with no the image's defaults.
TEST(InstV2Cli, ReinstallKeepsTheOptionBytesOnYesAndResetsThemOnNo) {
  struct Case {
    const char* answer;
    bool keep;
  };
  const Case cases[] = {{"y", true}, {"n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    TempDir dir;
    DiskImage disk = cleanDisk(dir);
    ASSERT_EQ(runIn(dir, onDisk({"inst"}, disk), kInstallAnswers).exitCode, 0);
    Bytes options = disk.readSector(kOptionSectorLba);
    const Bytes defaults = options;
    options[optionSectorOffset(v2::autoBootSeconds)] = 5;
    options[optionSectorOffset(v2::hideNtfs)] = 0x01;
    options[option_offset::hidePairTable] = 0x0E;  // a pair edited at boot
    disk.writeSector(kOptionSectorLba, options);
    const Bytes before = contentsOf(disk.path());

    const KavrexResult result = runIn(dir, onDisk({"inst"}, disk), std::string("y\n") + c.answer + "\ny\n");
    EXPECT_EQ(result.exitCode, 0);
    const Bytes image = installedSectors(0x80, slice(before, 0, kSectorBytes));
    EXPECT_EQ(result.out, kOpening + ready(disk, kInstalledCode) + installedListing(image) +
                              " already installed 'kavrex200' to HDD#1.\n"
                              " re-install V2 IPL and keep option data ?  Y/N ? " +
                              (c.keep ? "" : "  (reset 'boot option data' to default)\n") + kSure +
                              writeLines(Step::write));

    Bytes expected = image;
    const Bytes& kept = c.keep ? options : defaults;
    std::copy_n(kept.begin() + option_offset::optionBytes, kOptionByteCount,
                expected.begin() + kSectorBytes + option_offset::optionBytes);
    expectInstalled(disk.path(), before, expected);
    EXPECT_EQ(disk.readSector(kOptionSectorLba)[option_offset::hidePairTable], 0x06);
  }
}

// What tells the sectors of this block from other data: the signature and
// the code area, not the option bytes, the checksum or the zeros behind the
// image.
TEST(InstV2Cli, SameIplIsToldByTheSignatureAndTheCodeArea) {
  struct Case {
    const char* name;
    std::size_t offset;  // from the start of sector 2
    bool sameIpl;
  };
  const Case cases[] = {
      {"reserved byte of sector 2", optionSectorOffset(v2::optionReserved), true},
      {"checksum", option_offset::iplChecksum, true},
      {"last 32 bytes of sector 14", 13 * kSectorBytes - 1, true},
      {"signature", 3, false},
      {"first code byte", optionSectorOffset(v2::ChecksumStart), false},
      {"code of sector 7", 5 * kSectorBytes + 0x100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DiskImage disk = cleanDisk(dir);
    ASSERT_EQ(runIn(dir, onDisk({"inst"}, disk), kInstallAnswers).exitCode, 0);
    const std::uint64_t lba = 1 + c.offset / kSectorBytes;
    Bytes sector = disk.readSector(lba);
    sector[c.offset % kSectorBytes] ^= 0x5A;
    disk.writeSector(lba, sector);

    const KavrexResult result = runIn(dir, onDisk({"inst"}, disk), "y\nn\nn\nn\n");
    EXPECT_EQ(result.exitCode, 0);
    const bool asked = result.out.find(" already installed 'kavrex200' to HDD#1.\n") != std::string::npos;
    const bool warned = result.out.find(kForeignWarning) != std::string::npos;
    EXPECT_EQ(asked, c.sameIpl) << result.out;
    EXPECT_EQ(warned, !c.sameIpl) << result.out;
  }
}

// An older block with the same signature but other code: its sectors are
// listed, those that match tagged, and the warning replaces the question.
TEST(InstV2Cli, OlderIplWithTheSameSignatureIsForeign) {
  TempDir dir;
  DiskImage disk = cleanDisk(dir);
  const Bytes image = installedSectors(0x80, disk.readSector(0));
  for (std::uint64_t lba = 1; lba < kV2InstallSectors; ++lba) {
    disk.writeSector(lba, slice(image, lba * kSectorBytes, (lba + 1) * kSectorBytes));
  }
  // Sector 3 other code, sector 4 (whatever the image has there) overwritten.
  Bytes third = disk.readSector(2);
  third[0x10] ^= 0xFF;
  disk.writeSector(2, third);
  disk.writeSector(3, patternSector(3, 0x21));

  const KavrexResult result = runIn(dir, onDisk({"inst"}, disk), "y\nn\nn\nn\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find(" already used extraMBR sector area (C/H/S):\n  0/0/2 (kavrex).  0/0/3 .  0/0/4 ."),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("already installed"), std::string::npos);
  EXPECT_NE(result.out.find(kForeignWarning + kSure), std::string::npos) << result.out;
}

// Another program's data in sectors 2 to 14: a sector of F6h is used, one of
// E5h or 40h free; a line break comes before a used sector when a positive
// multiple of four sectors was read before it, free ones counted, and the
// warning with its BEL comes before the question.
TEST(InstV2Cli, ForeignDataIsListedAndWarnedAbout) {
  TempDir dir;
  DiskImage disk = cleanDisk(dir);
  for (std::uint64_t lba = 1; lba < kV2InstallSectors; ++lba) disk.writeSector(lba, patternSector(lba, 0x33));
  disk.writeSector(2, Bytes(kSectorBytes, 0xF6));  // sector 3
  disk.writeSector(4, Bytes(kSectorBytes, 0xE5));  // sector 5
  disk.writeSector(8, Bytes(kSectorBytes, 0x40));  // sector 9
  const Bytes before = contentsOf(disk.path());

  const KavrexResult result = runIn(dir, onDisk({"inst"}, disk), kInstallAnswers);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kOpening + ready(disk) +
                            " already used extraMBR sector area (C/H/S):\n"
                            "  0/0/2 .  0/0/3 .  0/0/4 .\n"
                            "  0/0/6 .  0/0/7 .  0/0/8 .\n"
                            "  0/0/10 .  0/0/11 .  0/0/12 .  0/0/13 .\n"
                            "  0/0/14 .\n" +
                            kForeignWarning + kSure + writeLines(Step::write));
  expectInstalled(disk.path(), before, installedSectors(0x80, slice(before, 0, kSectorBytes)));
}

// A dry run: every question is asked, nothing reaches the disk; with bu=
// the copy is made all the same.
TEST(InstV2Cli, BuonlyWritesNothingToTheDisk) {
  struct Case {
    std::vector<std::string> words;
    std::string opening;
    std::string notes;
    Step step;
  };
  const std::string notWrite = " ( not write to HDD#1 ) ";
  const std::string dryRun = " (buonly mode, don't write to HDD#1)\n";
  const Case cases[] = {
      {{"inst", "buonly"}, notWrite, dryRun, Step::addressOnly},
      {{"buonly", "bu=copy.bin", "inst"},
       notWrite + "\n ( and HDD#1 overwrite sector to backup 'copy.bin' ) ",
       dryRun + " (backup to copy.bin)\n", Step::copyOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front());
    TempDir dir;
    DiskImage disk = cleanDisk(dir);
    for (std::uint64_t lba = 1; lba < kV2InstallSectors; ++lba) disk.writeSector(lba, patternSector(lba, 0x44));
    const Bytes before = contentsOf(disk.path());

    const KavrexResult result = runIn(dir, onDisk(c.words, disk), kInstallAnswers);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out.rfind(kOpening + c.opening + ready(disk), 0), 0u) << result.out;
    EXPECT_NE(result.out.find(kForeignWarning + c.notes + kSure + writeLines(c.step)),
              std::string::npos)
        << result.out;
    EXPECT_EQ(contentsOf(disk.path()), before);
    EXPECT_EQ(fs::exists(dir / "copy.bin"), c.step == Step::copyOnly);
    if (c.step == Step::copyOnly) {
      EXPECT_EQ(fs::file_size(dir / "copy.bin"), 7424u);
    }
  }
}

TEST(InstV2Cli, ThirteenSectorsPerTrackAreTooFew) {
  TempDir dir;
  DiskImage disk = cleanDisk(dir);
  const Bytes before = contentsOf(disk.path());
  const KavrexResult result =
      runIn(dir, onDisk({"inst", "bu=copy.bin"}, disk, {"--geometry", "80,16,13"}), kInstallAnswers);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, kOpening + "\n ( and HDD#1 overwrite sector to backup 'copy.bin' ) " + ready(disk) +
                            "small extraMBR sectors (require 14 sectors, 13 sectors in HDD#1)\n");
  EXPECT_EQ(contentsOf(disk.path()), before);
  EXPECT_FALSE(fs::exists(dir / "copy.bin"));
}

// Every sector is copied before the first write: a sector the copy could
// not read leaves the disk as it was (and the copy, which saves nothing to
// undo, is removed); a failed write stops the later ones. Sector 1 comes
// last, so the disk keeps its old MBR.
TEST(InstV2Cli, AFailedCopyWritesNothingAndAFailedWriteStopsTheLaterOnes) {
  struct Case {
    const char* fault;
    std::uint32_t failedSector;
    std::string failedLine;
    Step before;                 // the lines ahead of the failed one
    std::uint32_t lastWritten;   // sectors 2 up to this one are written (1: none)
    std::uint32_t copyRecords;   // in the copy file; 0: removed
  };
  const Case cases[] = {
      {"read@3", 4, "0/0/4  read HDD#1. \n cannot read from HDD. \n\n", Step::copyOnly, 1, 0},
      {"write@4", 5, "0/0/5  read HDD#1. write to backup. write to HDD#1\n cannot restore to HDD#1. \n",
       Step::copyAndWrite, 4, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDir dir;
    DiskImage disk = cleanDisk(dir);
    for (std::uint64_t lba = 1; lba < kV2InstallSectors; ++lba) disk.writeSector(lba, Bytes(kSectorBytes, 0xFF));
    const Bytes before = contentsOf(disk.path());

    const KavrexResult result =
        runIn(dir, onDisk({"inst", "bu=copy.bin"}, disk, {"--fault", c.fault}), kInstallAnswers);
    EXPECT_EQ(result.exitCode, 1);
    std::string lines;
    bool failedYet = false;
    for (const std::uint32_t s : writeOrder()) {
      if (s == c.failedSector) {
        lines += c.failedLine;
        failedYet = true;
      } else {
        lines += writeLine(s, failedYet ? Step::copyOnly : c.before);
      }
    }
    if (c.copyRecords == 0) lines += " file 'copy.bin' removed: nothing was written to HDD#1. \n";
    EXPECT_NE(result.out.find(kSure + lines), std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - lines.size()), lines);

    const Bytes image = installedSectors(0x80, slice(before, 0, kSectorBytes));
    const Bytes after = contentsOf(disk.path());
    const std::size_t from = kSectorBytes;
    const std::size_t to = c.lastWritten * kSectorBytes;
    EXPECT_TRUE(slice(after, from, to) == slice(image, from, to)) << "the sectors written";
    EXPECT_TRUE(slice(after, 0, from) == slice(before, 0, from)) << "sector 1";
    EXPECT_TRUE(slice(after, to, after.size()) == slice(before, to, before.size()))
        << "the sectors left as they were";
    if (c.copyRecords == 0) {
      EXPECT_FALSE(fs::exists(dir / "copy.bin"));
    } else {
      EXPECT_EQ(fs::file_size(dir / "copy.bin"), kBackupHeaderBytes + c.copyRecords * kSectorRecordBytes);
    }
  }
}

TEST(InstV2Cli, AnExistingCopyFileEndsBeforeAnyWrite) {
  TempDir dir;
  DiskImage disk = cleanDisk(dir);
  const Bytes before = contentsOf(disk.path());
  const Bytes old = {'o', 'l', 'd'};
  {
    std::ofstream(dir / "copy.bin", std::ios::binary).write("old", 3);
  }
  const KavrexResult result = runIn(dir, onDisk({"inst", "bu=copy.bin"}, disk), kInstallAnswers);
  EXPECT_EQ(result.exitCode, 1);
  const std::string refusal = kSure + " file 'copy.bin' already exist or cannot access.";
  ASSERT_GE(result.out.size(), refusal.size());
  EXPECT_EQ(result.out.substr(result.out.size() - refusal.size()), refusal);
  EXPECT_EQ(contentsOf(disk.path()), before);
  EXPECT_EQ(contentsOf(dir / "copy.bin"), old);
}

TEST(InstV2Cli, GptDiskStaysValid) {
  TempDir dir;
  DiskImage disk(dir / "hdd.img", kHardDiskSectors);
  partitionWithSfdisk(disk.path(), "label: gpt\n2048,8192,L\n10240,,L\n");
  ASSERT_TRUE(sfdiskVerifies(disk.path()));
  EXPECT_EQ(runIn(dir, onDisk({"inst"}, disk), kInstallAnswers).exitCode, 1);
  EXPECT_TRUE(sfdiskVerifies(disk.path()));
}

// "int13h extension access": a fresh install writes "always" and asks
// nothing about it, even on a 64 MiB disk that sfdisk partitioned (C/H/S
// for 255 heads, the BIOS has 16). A re-install that keeps option data
// holding "over 8G" prints the geometry check (which names sfdisk's entries
// and nothing on a disk whose C/H/S are the BIOS's), then offers "always"
// as the last question before sure; its answer is the byte written. Kept
// "always" and reset defaults ask nothing.
TEST(InstV2Cli, AFreshInstallWritesAlwaysAndAReinstallOffersItForAKeptOver8G) {
  constexpr std::uint64_t k64MiB = 131072;
  const std::string question =
      " kept \"int13h extension access\" is \"over 8G\": set it to \"always\" ?  Y/N ? ";
  const std::string reinstall = " re-install V2 IPL and keep option data ?  Y/N ? ";
  const std::string layout = "label: dos\n2048,40960,6,*\n43008,80000,5\n45056,20000,83\n67584,20000,7\n";
  struct Case {
    const char* name;
    bool sfdisk;
    std::uint8_t stored;  // the option byte the first install's sector is given
    std::string secondAnswers;  // ready, keep, [always], sure
    bool asked;
    std::uint8_t written;
  };
  const Case cases[] = {
      {"sfdisk, over 8G kept, yes", true, 0, "y\ny\ny\ny\n", true, 1},
      {"sfdisk, over 8G kept, no", true, 0, "y\ny\nn\ny\n", true, 0},
      {"sfdisk, another value kept, no", true, 2, "y\ny\nn\ny\n", true, 2},
      {"sfdisk, over 8G reset to the defaults", true, 0, "y\nn\ny\n", false, 1},
      {"sfdisk, always kept", true, 1, "y\ny\ny\n", false, 1},
      {"C/H/S of the BIOS, over 8G kept, yes", false, 0, "y\ny\ny\ny\n", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DiskImage disk(dir / "hdd.img", k64MiB);
    if (c.sfdisk) {
      partitionWithSfdisk(disk.path(), layout);
    } else {
      disk.setPrimary(0, {0x06, 63, 40257, true});
      disk.setExtended(1, {40320, 80640}, std::vector<LogicalSpec>(2, {0x83, 20000}));
    }

    const KavrexResult first = runIn(dir, onDisk({"inst"}, disk), "y\ny\n");  // ready, sure
    EXPECT_EQ(first.exitCode, 0) << first.out;
    EXPECT_EQ(first.out.find("int13h extension access"), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find(" entries whose C/H/S"), std::string::npos) << first.out;
    std::vector<std::uint8_t> optionSector = disk.readSector(kOptionSectorLba);
    EXPECT_EQ(optionSector[option_offset::int13Extension], kInt13ExtensionAlways);
    optionSector[option_offset::int13Extension] = c.stored;  // as an earlier install or the option editor left it
    disk.writeSector(kOptionSectorLba, optionSector);

    const KavrexResult second = runIn(dir, onDisk({"inst"}, disk), c.secondAnswers);
    EXPECT_EQ(second.exitCode, 0) << second.out;
    const std::size_t reinstallAt = second.out.find(reinstall);
    ASSERT_NE(reinstallAt, std::string::npos) << second.out;
    const std::size_t questionAt = second.out.find(question);
    if (c.asked) {
      ASSERT_NE(questionAt, std::string::npos) << second.out;
      EXPECT_GT(questionAt, reinstallAt);
      EXPECT_EQ(second.out.find(kSure), questionAt + question.size()) << "the last question before sure";
      const std::size_t checkAt = second.out.find(" entries whose C/H/S");
      EXPECT_EQ(checkAt != std::string::npos, c.sfdisk) << second.out;
      if (c.sfdisk) {
        EXPECT_LT(checkAt, questionAt) << "the check names the entries first";
      }
    } else {
      EXPECT_EQ(second.out.find("int13h extension access"), std::string::npos) << second.out;
    }
    EXPECT_EQ(disk.readSector(kOptionSectorLba)[option_offset::int13Extension], c.written);
  }
}

std::string floppyDialogue(const DiskImage& floppy, const std::string& replaces) {
  return "\n Caution: DATA LOST in FLOPY DISK(A:) \n\n install V2 IPL to FD(A:) \n" +
         targetLine("A:", floppy.path(), replaces) + " sure  Y/N ? ";
}

DiskImage floppyDisk(const TempDir& dir, const std::string& name = "fd.img") {
  DiskImage floppy(dir / name, kFloppySectors, ImageGeometry{.heads = 2, .sectorsPerTrack = 18});
  for (std::uint64_t lba = 0; lba < 20; ++lba) floppy.writeSector(lba, patternSector(lba, 0x55));
  return floppy;
}

// The diskette gets the image with iplDrive 00h, nothing behind the code but
// the boot signature a BIOS looks for; a disk change is written once more.
TEST(FdinstV2Cli, DisketteGetsTheImageWithTheBootSignature) {
  struct Case {
    std::vector<std::string> platform;
    std::string writeOk;
  };
  const Case cases[] = {
      {{}, " FD(A:) write Ok. \n"},
      {{"--fault", "changed"}, " FD(A:) write error 6(disk changed)  retry ...\n FD(A:) write Ok. \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writeOk);
    TempDir dir;
    DiskImage disk = cleanDisk(dir);
    DiskImage floppy = floppyDisk(dir);
    const Bytes diskBefore = contentsOf(disk.path());
    const Bytes floppyBefore = contentsOf(floppy.path());
    std::vector<std::string> words = withDrives({"fdinst"}, {disk.path()}, floppy.path());
    words.insert(words.end(), c.platform.begin(), c.platform.end());

    const KavrexResult result = runIn(dir, words, "y\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, floppyDialogue(floppy, "other boot code") + c.writeOk);
    Bytes mbr(kSectorBytes, 0);
    storeBootSignature(mbr);
    expectInstalled(floppy.path(), floppyBefore, installedSectors(0x00, mbr));
    EXPECT_EQ(contentsOf(disk.path()), diskBefore);
  }
}

TEST(FdinstV2Cli, NineSectorsPerTrackAreTooFew) {
  TempDir dir;
  DiskImage floppy(dir / "fd.img", 1440, ImageGeometry{.heads = 2, .sectorsPerTrack = 9});
  const Bytes before = contentsOf(floppy.path());
  const KavrexResult result =
      runIn(dir, {"fdinst", "--fd", floppy.path().string(), "--geometry", "80,2,9"}, "y\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, floppyDialogue(floppy, kCleanCode) + "large ipl routine (9 sectors in drive cyl.)\n");
  EXPECT_EQ(contentsOf(floppy.path()), before);
}

}  // namespace
}  // namespace kavrex::test

// inst and fdinst with V1, end to end: the real binary on disk images in a
// temporary folder, answers on standard input. What reaches each image is
// compared byte by byte with what was there before.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ipl1/ipl1_image.hpp"
#include "tests/cli/install_cli.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCodeBytes = 446;
constexpr std::size_t kHideTableOffset = 0x1BB;
constexpr std::size_t kDiskIdentifierOffset = 0x1B8;
constexpr std::uint64_t kHardDiskSectors = 8192;  // 4 MiB
constexpr std::uint64_t kFloppySectors = 2880;    // 1.44 MB

// A hard disk as a user's would be: partitioned by sfdisk, old boot code in
// front of the table, sectors 2 to 14 of the first track in use (as an
// earlier V2 install leaves them) and data in the first partition. Its disk
// identifier is zero, as an MBR that no system has stamped keeps it.
DiskImage hardDisk(const TempDir& dir, const std::string& name, std::uint8_t seed) {
  DiskImage disk(dir / name, kHardDiskSectors);
  partitionWithSfdisk(disk.path(), "label: dos\n63,2000,6,*\n2063,,83\n");
  Bytes code = slice(patternSector(0, seed), 0, kCodeBytes);
  std::fill(code.begin() + kDiskIdentifierOffset, code.end(), 0);
  disk.writeSector(0, code);
  for (std::uint64_t lba = 1; lba <= 13; ++lba) disk.writeSector(lba, patternSector(lba, seed));
  for (std::uint64_t lba = 63; lba < 70; ++lba) disk.writeSector(lba, patternSector(lba, seed));
  return disk;
}

// What the install says of hardDisk()'s table before its question: sfdisk
// records C/H/S for 255 heads, the BIOS of the image has 16. The first
// partition starts on head 1 under both.
std::string geometryCheck(const std::string& label) {
  return " " + label +
         " entries whose C/H/S do not address their LBA with the BIOS's 16 heads, 63 sectors:\n"
         "   mbr entry 1 (06): end C/H/S 0/32/47, LBA 2062 wants 2/0/47\n"
         "   mbr entry 2 (83): start C/H/S 0/32/48, LBA 2063 wants 2/0/48; end C/H/S 0/130/2, "
         "LBA 8191 wants 8/2/2\n"
         " V1 cannot start a partition whose start is off.\n";
}

// A diskette with old contents in its first sectors.
DiskImage floppyDisk(const TempDir& dir) {
  DiskImage floppy(dir / "fd.img", kFloppySectors, ImageGeometry{.heads = 2, .sectorsPerTrack = 18});
  for (std::uint64_t lba = 0; lba < 20; ++lba) floppy.writeSector(lba, patternSector(lba, 0x44));
  return floppy;
}

// The carried block with its V1HideTable as given.
Bytes v1Block(std::optional<Bytes> hideTable = std::nullopt) {
  Bytes block(images::ipl1Block.begin(), images::ipl1Block.end());
  if (hideTable) std::copy(hideTable->begin(), hideTable->end(), block.begin() + kHideTableOffset);
  return block;
}

// After a V1 install to this image: bytes 0-445 are `code`, every other
// byte of the image as it was.
void expectOnlyCodeAreaChanged(const Bytes& before, const fs::path& image, const Bytes& code) {
  const Bytes after = contentsOf(image);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(slice(after, 0, kCodeBytes), code);
  EXPECT_TRUE(slice(after, kCodeBytes, after.size()) == slice(before, kCodeBytes, before.size()))
      << "bytes beyond the code area changed";
}

TEST(InstV1Cli, WritesTheBlockOverTheCodeAreaOfSectorOneOnly) {
  TempDir dir;
  DiskImage disk = hardDisk(dir, "hdd.img", 0x10);
  const Bytes before = contentsOf(disk.path());

  const KavrexResult result = runIn(dir, withDrives({"V1", "inst"}, {disk.path()}), "y\n");
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, " install V1 IPL to HDD#1 \n" + targetLine("HDD#1", disk.path(), "other boot code") +
                            geometryCheck("HDD#1") + " sure  Y/N ?  HDD#1 write Ok. \n");
  EXPECT_EQ(result.err, "");
  // Sectors 2 to 14 of an earlier V2 install, the table, the signature and
  // the partitions all stay.
  expectOnlyCodeAreaChanged(before, disk.path(), v1Block());
}

TEST(InstV1Cli, SystemIdReplacesTheHideTableOfTheWrittenBlock) {
  struct Case {
    std::string word;
    Bytes table;      // as written to the disk
    std::string out;  // what the run prints before the question
  };
  const std::string defaultLine = " setting custom systemID\n   default systemIDs = 06,07,0B\n";
  const Case cases[] = {
      // The carried IDs given again: the same table, both lines still shown.
      {"systemID=06,07,0B", {0x16, 0x17, 0x1B}, defaultLine + "   to systemIDs = 06,07,0B\n"},
      // An ID given hidden already is stored as it is and shown visible.
      {"systemID=16", {0x16, 0x00, 0x00}, defaultLine + "   to systemIDs = 06,00,00\n"},
      {"systemID=1B", {0x1B, 0x00, 0x00}, defaultLine + "   to systemIDs = 0B,00,00\n"},
      {"systemid=07,0c", {0x17, 0x1C, 0x00}, defaultLine + "   to systemIDs = 07,0C,00\n"},
      // Nothing behind the "=", or no number: no change and nothing said.
      {"systemID=", {0x16, 0x17, 0x1B}, ""},
      {"systemID=zz,07", {0x16, 0x17, 0x1B}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    DiskImage disk = hardDisk(dir, "hdd.img", 0x20);
    const Bytes before = contentsOf(disk.path());

    const KavrexResult result = runIn(dir, withDrives({"V1", c.word, "inst"}, {disk.path()}), "y\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, c.out + " install V1 IPL to HDD#1 \n" + targetLine("HDD#1", disk.path(), "other boot code") +
                              geometryCheck("HDD#1") + " sure  Y/N ?  HDD#1 write Ok. \n");
    expectOnlyCodeAreaChanged(before, disk.path(), v1Block(c.table));
  }
}

// bu= and buonly promise a copy or a dry run, which V1 does not make: the
// install is refused before the disk is read, and no copy file is made.
TEST(InstV1Cli, CopyWordsAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"V1", "inst", "buonly"},
      {"V1", "inst", "bu=copy.bin"},
      {"bu=copy.bin", "buonly", "inst", "V1"},
  };
  for (const std::vector<std::string>& words : cases) {
    SCOPED_TRACE(words.back());
    TempDir dir;
    DiskImage disk = hardDisk(dir, "hdd.img", 0x30);
    const Bytes before = contentsOf(disk.path());

    const KavrexResult result = runIn(dir, withDrives(words, {disk.path()}), "y\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, " bu= and buonly are for the V2 install: V1 not installed.\n");
    EXPECT_EQ(contentsOf(disk.path()), before);
    EXPECT_FALSE(fs::exists(dir / "copy.bin"));
  }
}

// What the block takes from a disk is said before the question, and the
// install goes on.
TEST(InstV1Cli, WhatTheBlockTakesIsSaidBeforeTheQuestion) {
  struct Case {
    const char* name;
    const char* table;  // for sfdisk
    std::string warning;
  };
  const Case cases[] = {
      {"disk identifier", "label: dos\nlabel-id: 0x1234abcd\n2048,,83\n",
       " V1 IPL overwrites disk identifier 1234ABCD of HDD#1: systems that find their partitions by it "
       "(Linux PARTUUID, Windows) lose track of them.\n"
       // sfdisk's C/H/S are for 255 heads; the check follows the warnings.
       " HDD#1 entries whose C/H/S do not address their LBA with the BIOS's 16 heads, 63 sectors:\n"
       "   mbr entry 1 (83): start C/H/S 0/32/33, LBA 2048 wants 2/0/33; end C/H/S 0/130/2, LBA 8191 "
       "wants 8/2/2\n"
       " V1 cannot start a partition whose start is off.\n"},
      {"GPT", "label: gpt\n2048,,L\n", " HDD#1 has a GPT: the V1 menu shows only its protective entry.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DiskImage disk(dir / "hdd.img", kHardDiskSectors);
    partitionWithSfdisk(disk.path(), c.table);
    const Bytes before = contentsOf(disk.path());

    const KavrexResult result = runIn(dir, withDrives({"V1", "inst"}, {disk.path()}), "y\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, " install V1 IPL to HDD#1 \n" + targetLine("HDD#1", disk.path(), "zeros (no boot code)") +
                              c.warning + " sure  Y/N ?  HDD#1 write Ok. \n");
    expectOnlyCodeAreaChanged(before, disk.path(), v1Block());
    EXPECT_TRUE(sfdiskVerifies(disk.path()));
  }
}

TEST(InstV1Cli, DriveDigitChoosesTheDisk) {
  TempDir dir;
  DiskImage first = hardDisk(dir, "hdd1.img", 0x40);
  DiskImage second = hardDisk(dir, "hdd2.img", 0x50);
  const Bytes firstBefore = contentsOf(first.path());
  const Bytes secondBefore = contentsOf(second.path());

  const KavrexResult result =
      runIn(dir, withDrives({"V1", "2", "inst"}, {first.path(), second.path()}), "y\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, " install V1 IPL to HDD#2 \n" + targetLine("HDD#2", second.path(), "other boot code") +
                            geometryCheck("HDD#2") + " sure  Y/N ?  HDD#2 write Ok. \n");
  EXPECT_EQ(contentsOf(first.path()), firstBefore);
  expectOnlyCodeAreaChanged(secondBefore, second.path(), v1Block());
}

TEST(InstV1Cli, FailedReadOrWriteEndsWithItsStatus) {
  struct Case {
    const char* fault;
    std::string out;
    int exitCode;
  };
  TempDir dir;
  DiskImage disk = hardDisk(dir, "hdd.img", 0x60);
  const Case cases[] = {
      // The first read fails before the question: status 1.
      {"read@0", " HDD#1 read error C \n", 1},
      // The write fails: its BIOS status.
      {"write@0",
       " install V1 IPL to HDD#1 \n" + targetLine("HDD#1", disk.path(), "other boot code") + geometryCheck("HDD#1") +
           " sure  Y/N ?  HDD#1 write error C \n",
       0x0C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const Bytes before = contentsOf(disk.path());

    std::vector<std::string> args = withDrives({"V1", "inst"}, {disk.path()});
    args.insert(args.end(), {"--fault", c.fault});
    const KavrexResult result = runIn(dir, args, "y\n");
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(contentsOf(disk.path()), before);
  }
}

TEST(FdinstV1Cli, WritesTheBlockWithTheHardDiskTableToTheDiskette) {
  TempDir dir;
  DiskImage disk = hardDisk(dir, "hdd.img", 0x70);
  DiskImage floppy = floppyDisk(dir);
  const Bytes diskBefore = contentsOf(disk.path());
  const Bytes floppyBefore = contentsOf(floppy.path());

  const KavrexResult result =
      runIn(dir, withDrives({"V1", "fdinst", "systemID=07"}, {disk.path()}, floppy.path()), "y\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            "\n Caution: DATA LOST in FLOPY DISK(A:) \n\n"
            " install V1 IPL to FD(A:) \n" +
                targetLine("A:", floppy.path(), "other boot code") +
            " sure  Y/N ? "
            " setting custom systemID\n"
            "   default systemIDs = 06,07,0B\n"
            "   to systemIDs = 07,00,00\n"
            " FD(A:) write Ok. \n");
  EXPECT_EQ(result.err, "");

  const Bytes floppyAfter = contentsOf(floppy.path());
  ASSERT_EQ(floppyAfter.size(), floppyBefore.size());
  EXPECT_EQ(slice(floppyAfter, 0, kCodeBytes), v1Block(Bytes{0x17, 0x00, 0x00}));
  EXPECT_EQ(slice(floppyAfter, kCodeBytes, kSectorBytes), slice(diskBefore, kCodeBytes, kSectorBytes));
  EXPECT_TRUE(slice(floppyAfter, kSectorBytes, floppyAfter.size()) ==
              slice(floppyBefore, kSectorBytes, floppyBefore.size()));
  EXPECT_EQ(contentsOf(disk.path()), diskBefore);
}

TEST(FdinstV1Cli, DriveDigitNamesTheHardDiskWhoseTableIsCarried) {
  TempDir dir;
  DiskImage first = hardDisk(dir, "hdd1.img", 0x71);
  DiskImage second(dir / "hdd2.img", kHardDiskSectors);
  partitionWithSfdisk(second.path(), "label: dos\n2048,4096,b\n");
  DiskImage floppy = floppyDisk(dir);
  const Bytes secondMbr = contentsOf(second.path());

  const KavrexResult result =
      runIn(dir, withDrives({"V1", "fdinst", "2"}, {first.path(), second.path()}, floppy.path()), "y\n");
  EXPECT_EQ(result.exitCode, 0);
  const Bytes floppyAfter = contentsOf(floppy.path());
  EXPECT_EQ(slice(floppyAfter, 0, kCodeBytes), v1Block());
  EXPECT_EQ(slice(floppyAfter, kCodeBytes, kSectorBytes), slice(secondMbr, kCodeBytes, kSectorBytes));
}

TEST(FdinstV1Cli, UnreadableHardDiskEndsBeforeTheDisketteIsWritten) {
  TempDir dir;
  DiskImage disk = hardDisk(dir, "hdd.img", 0x72);
  DiskImage floppy = floppyDisk(dir);
  const Bytes floppyBefore = contentsOf(floppy.path());

  std::vector<std::string> faulty = withDrives({"V1", "fdinst", "systemID=1B"}, {disk.path()});
  faulty.insert(faulty.end(), {"--fault", "read@0", "--fd", floppy.path().string()});

  const KavrexResult result = runIn(dir, faulty, "y\n");
  EXPECT_EQ(result.exitCode, 0x0C);
  EXPECT_EQ(result.out,
            "\n Caution: DATA LOST in FLOPY DISK(A:) \n\n"
            " install V1 IPL to FD(A:) \n" +
                targetLine("A:", floppy.path(), "other boot code") + " sure  Y/N ?  HDD#1 read error C \n");
  EXPECT_EQ(contentsOf(floppy.path()), floppyBefore);
}

// Every way of not saying yes leaves every image as it was: a no, a no
// after answers the prompt does not take, and standard input at its end.
TEST(InstallV1Cli, NoOrEndOfInputWritesNothing) {
  const std::vector<std::vector<std::string>> commands = {
      {"V1", "inst", "systemID=1B"},
      {"V1", "fdinst", "systemID=1B"},
      // With V2 the systemID= word is not V1's table and is not reported.
      {"inst", "systemID=1B"},
      {"V2", "fdinst", "systemID=1B"},
  };
  const std::vector<std::optional<std::string>> answers = {"n\n", "ye\nx\n\nN\n", "no\n",
                                                           std::nullopt};
  for (const std::vector<std::string>& words : commands) {
    for (const std::optional<std::string>& answer : answers) {
      SCOPED_TRACE(words.front() + " " + words[1] + " answered " + answer.value_or("<end>"));
      TempDir dir;
      DiskImage disk = hardDisk(dir, "hdd.img", 0x80);
      DiskImage floppy = floppyDisk(dir);
      const Bytes diskBefore = contentsOf(disk.path());
      const Bytes floppyBefore = contentsOf(floppy.path());

      const KavrexResult result = runIn(dir, withDrives(words, {disk.path()}, floppy.path()), answer);
      EXPECT_FALSE(result.timedOut);
      // The end of input writes nothing either, but the run says so.
      EXPECT_EQ(result.exitCode, answer ? 0 : 3);
      if (words.front() == "V1") {
        EXPECT_EQ(result.out.find("write"), std::string::npos);
      } else {
        EXPECT_EQ(result.out.find("setting custom systemID"), std::string::npos);
      }
      EXPECT_EQ(contentsOf(disk.path()), diskBefore);
      EXPECT_EQ(contentsOf(floppy.path()), floppyBefore);
    }
  }
}

}  // namespace
}  // namespace kavrex::test

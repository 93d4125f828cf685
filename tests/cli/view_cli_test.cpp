// view, viewall and dump of a hard disk through the real kavrex binary: the
// disk is an image in a temp folder given by --hdd, the tables are read by
// the V2 block's partition scan, and the image is never written.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/display_disks.hpp"
#include "tests/unit/display_test_support.hpp"

namespace kavrex::test {
namespace {

KavrexResult runOn(const std::filesystem::path& image, std::vector<std::string> words) {
  std::vector<std::string> args = {"--hdd", image.string()};
  args.insert(args.end(), words.begin(), words.end());
  return runKavrex(args);
}

TEST(ViewCli, ExtendedPartitionsOfADisk) {
  TempDir dir;
  DiskImage image = extendedDisplayDisk(dir / "disk.img");
  const std::vector<char> before = fileBytes(image.path());

  const KavrexResult view = runOn(image.path(), {"view"});
  EXPECT_EQ(view.exitCode, 0);
  EXPECT_EQ(view.out, std::string(kExtendedDisplayDiskView) + kExtendedDisplayDiskNote);
  EXPECT_EQ(view.err, "");

  const KavrexResult all = runOn(image.path(), {"viewall"});
  EXPECT_EQ(all.exitCode, 0);
  EXPECT_EQ(all.out, std::string(kExtendedDisplayDiskViewAll) + kExtendedDisplayDiskNote);
  EXPECT_EQ(all.err, "");

  // The words in another case and order name the same display.
  const KavrexResult words = runOn(image.path(), {"1", "V2", "VIEWALL"});
  EXPECT_EQ(words.exitCode, 0);
  EXPECT_EQ(words.out, std::string(kExtendedDisplayDiskViewAll) + kExtendedDisplayDiskNote);

  // The one-sector table of the same disk: its MBR alone, the boot flag
  // 01h as wide as "A ".
  const KavrexResult v1 = runOn(image.path(), {"V1", "view"});
  EXPECT_EQ(v1.exitCode, 0);
  EXPECT_EQ(v1.out,
            "HDD#1\n"
            "# ID A Hed Sec  Cyl Hed Sec  Cyl      Bgn(Mega)     Size(Mega) type\n"
            "1 06 A   1   1    0  15  63    9       63(   0)    10017(   4) FAT>=32M\n"
            "2 05     0   1   10  15  63   19    10080(   4)    10080(   4) Extension\n"
            "3 0F 01  0   1   20  15  63   29    20160(   9)    10080(   4) FAT16(LBA)\n"
            "4 00     0   0    0   0   0    0        0(   0)        0(   0) Empty\n");

  EXPECT_EQ(fileBytes(image.path()), before);
}

TEST(ViewCli, DumpOfADiskHeadsEachTable) {
  TempDir dir;
  DiskImage image = extendedDisplayDisk(dir / "disk.img");
  const std::vector<char> before = fileBytes(image.path());

  const KavrexResult dump = runOn(image.path(), {"dump"});
  EXPECT_EQ(dump.exitCode, 0);
  EXPECT_EQ(dump.err, "");
  const std::vector<std::string> all = lines(dump.out);
  ASSERT_EQ(all.size(), 3u * 33u);
  EXPECT_EQ(all[0], "HDD#1  C/H/S=0/0/1 LBA=0(0M) MBR area ");
  EXPECT_EQ(all[33], "HDD#1  C/H/S=10/0/1 LBA=10080(4M)  ");
  EXPECT_EQ(all[66], "HDD#1  C/H/S=15/0/1 LBA=15120(7M)  ");
  // The MBR's last line ends with the signature 55h AAh: "U" and the byte
  // AAh itself, which lies in the range shown unchanged.
  EXPECT_EQ(all[32].substr(0, 4), "1F0:");
  EXPECT_EQ(all[32].substr(all[32].size() - 4), ".U\xAA ");

  EXPECT_EQ(fileBytes(image.path()), before);
}

TEST(ViewCli, ListCutShortBySlotLimitIsSaid) {
  TempDir dir;
  DiskImage image = chainDisplayDisk(dir / "disk.img", 101);
  const std::string note =
      " HDD#1 holds more partition tables: not all are shown, only the first 100 \n";
  for (const char* command : {"view", "viewall", "dump"}) {
    SCOPED_TRACE(command);
    const KavrexResult result = runOn(image.path(), {command});
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_GE(result.out.size(), note.size());
    EXPECT_EQ(result.out.substr(result.out.size() - note.size()), note);
  }
}

// A link to a table the scan could not read leaves a listing without that
// table's partitions: view, viewall and dump say so after the tables they
// show, and the listing still ends with code 0.
TEST(ViewCli, UnreadExtendedTableIsSaidAfterTheTables) {
  TempDir dir;
  DiskImage image = extendedDisplayDisk(dir / "disk.img");
  const std::string note = " HDD#1 cannot read the extended partition table at 15/0/1 (LBA=15120). \n";
  for (const char* command : {"view", "viewall", "dump"}) {
    SCOPED_TRACE(command);
    const KavrexResult result = runKavrex({"--hdd", image.path().string(), "--fault", "read@15120", command});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    const std::string end = note + (std::string(command) == "dump" ? "" : kExtendedDisplayDiskNote);
    ASSERT_GE(result.out.size(), end.size());
    EXPECT_EQ(result.out.substr(result.out.size() - end.size()), end);
  }
  const std::string view = kExtendedDisplayDiskView;
  EXPECT_EQ(runKavrex({"--hdd", image.path().string(), "--fault", "read@15120", "view"}).out,
            view.substr(0, view.find(" 6 83")) + note + kExtendedDisplayDiskNote);
}

// A chain whose last table links back to itself or to the chain's first
// table: the scan follows it round to its slot limit, the displays show each
// table once and name the loop instead of the limit.
TEST(ViewCli, ChainThatLinksBackIsNamedALoop) {
  struct Case {
    const char* name;
    std::uint64_t target;
    const char* note;
  };
  for (const Case& c :
       {Case{"itself", 15120,
             " HDD#1 the extended partition tables loop back to 15/0/1 (LBA=15120): the list ends there. \n"},
        Case{"first table", 10080,
             " HDD#1 the extended partition tables loop back to 10/0/1 (LBA=10080): the list ends there. \n"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DiskImage image = extendedDisplayDisk(dir / "disk.img");
    linkTableBack(image, 15120, c.target, 10080);

    const KavrexResult view = runOn(image.path(), {"view"});
    EXPECT_EQ(view.exitCode, 0);
    EXPECT_EQ(view.out, std::string(kExtendedDisplayDiskView) + c.note + kExtendedDisplayDiskNote);

    const KavrexResult all = runOn(image.path(), {"viewall"});
    EXPECT_EQ(all.exitCode, 0);
    const std::vector<std::string> allLines = lines(all.out);
    EXPECT_EQ(std::count_if(allLines.begin(), allLines.end(),
                            [](const std::string& line) { return line.rfind("HDD0", 0) == 0; }),
              3);
    const std::string end = std::string(c.note) + kExtendedDisplayDiskNote;
    EXPECT_EQ(all.out.substr(all.out.size() - end.size()), end);

    const KavrexResult dump = runOn(image.path(), {"dump"});
    EXPECT_EQ(dump.exitCode, 0);
    const std::vector<std::string> dumpLines = lines(dump.out);
    ASSERT_EQ(dumpLines.size(), 3u * 33u + 1u);
    EXPECT_EQ(dumpLines.back() + "\n", c.note);
  }
}

// Sector numbers and counts are unsigned 32-bit values on the disk: a
// partition at 2,200,000,000 shows that number, and its megabytes, in every
// display and in tohdd's address line. The image, partitioned by sfdisk, is
// sparse.
TEST(ViewCli, SectorNumbersFromTwoToTheThirtyFirstUpShowAsTheyStand) {
  TempDir dir;
  DiskImage image(dir / "big.img", 2200000000ull + 20000);
  partitionWithSfdisk(image.path(),
                      "label: dos\n"
                      "start=2048, size=2199997952, type=7\n"
                      "start=2200000000, size=10000, type=5\n"
                      "start=2200000063, size=1000, type=83\n");

  const KavrexResult view = runOn(image.path(), {"view"});
  EXPECT_EQ(view.exitCode, 0);
  const std::vector<std::string> rows = lines(view.out);
  ASSERT_EQ(rows.size(), 7u) << view.out;
  EXPECT_EQ(rows[2], " 1 07      0  32 33 1023 254 63      2048(    1)  2199997952(1074217) HPFS,NTFS");
  EXPECT_EQ(rows[3], " 2 05   1023 254 63 1023 254 63 2200000000(1074218)      10000(    4) Extension");
  EXPECT_EQ(rows[6], " 5 83   1023 254 63 1023 254 63 2200000063(1074218)       1000(    0) Linux extfs");

  const KavrexResult all = runOn(image.path(), {"viewall"});
  EXPECT_EQ(all.exitCode, 0);
  EXPECT_NE(all.out.find("\nHDD0ext  C/H/S=1023/254/63 LBA=2200000000(1074218M) \n"), std::string::npos)
      << all.out;

  const KavrexResult dump = runOn(image.path(), {"dump"});
  EXPECT_EQ(dump.exitCode, 0);
  EXPECT_NE(dump.out.find("\nHDD#1  C/H/S=1023/254/63 LBA=2200000000(1074218M)  \n"), std::string::npos);

  // The address line of a restore, here of a copy only (buonly).
  const std::string backup = (dir / "big.bak").string();
  ASSERT_EQ(runKavrex({"--hdd", image.path().string(), "tofile", backup}, "y\n").exitCode, 0);
  const KavrexResult copy = runKavrex(
      {"--hdd", image.path().string(), "tohdd", backup, "bu=" + (dir / "copy.bak").string(), "buonly"},
      "y\ny\ny\ny\ny\n");
  EXPECT_EQ(copy.exitCode, 0);
  EXPECT_NE(copy.out.find("\n1023/254/63 (LBA=2200000000)  read HDD#1. "), std::string::npos) << copy.out;
}

// An image shorter than one sector has no MBR to read: the disk forms say
// so with the drive's label and end with code 1; the V1 form gives its read
// error. Nothing is written to the image.
TEST(ViewCli, ImageShorterThanOneSector) {
  TempDir dir;
  const auto path = dir / "short.img";
  const std::vector<std::uint8_t> bytes(300, 0x5A);
  writeFile(path, bytes);

  for (const char* command : {"view", "viewall", "dump"}) {
    SCOPED_TRACE(command);
    const KavrexResult result = runOn(path, {command});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, " HDD#1 cannot read the MBR. \n");
    EXPECT_EQ(result.err, "");
  }
  const KavrexResult v1 = runOn(path, {"V1", "view"});
  EXPECT_EQ(v1.exitCode, 1);
  EXPECT_EQ(v1.out.rfind(" HDD#1 read error ", 0), 0u) << v1.out;

  EXPECT_EQ(readFile(path), bytes);
}

// Tables the boot menu does not follow, on images made by sfdisk: view says
// so after the table, and lists no logical drive inside an extended
// partition of type 0Fh or 85h, though sfdisk does.
TEST(ViewCli, TablesTheBootMenuDoesNotFollowAreNoted) {
  struct Case {
    const char* name;
    std::string script;  // behind the image's path on each line
    std::string note;    // empty: none
  };
  const std::string followed = " entry 2 type ";
  const Case cases[] = {
      {"type 05", "1 : start=2048, size=4096, type=6\n2 : start=6144, size=20000, type=5\n", ""},
      {"type 0F", "1 : start=2048, size=4096, type=6\n2 : start=6144, size=20000, type=f\n",
       " entry 2 type 0F: the boot menu lists no logical drive inside it, as it follows type 05 only.\n"},
      {"type 85", "1 : start=2048, size=4096, type=6\n2 : start=6144, size=20000, type=85\n",
       " entry 2 type 85: the boot menu lists no logical drive inside it, as it follows type 05 only.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DiskImage image(dir / "disk.img", 32768);
    const std::string dev = image.path().string();
    partitionWithSfdisk(image.path(), "label: dos\n" + dev + c.script + dev + "5 : size=4000, type=83\n" + dev +
                                          "6 : size=4000, type=83\n");
    const KavrexResult view = runOn(image.path(), {"view"});
    EXPECT_EQ(view.exitCode, 0);
    const std::vector<std::string> rows = lines(view.out);
    ASSERT_GE(rows.size(), 6u);
    const bool listsLogicals = rows.size() > 6 && rows[6].rfind(" 5 83 ", 0) == 0;
    EXPECT_EQ(listsLogicals, c.note.empty()) << view.out;
    if (c.note.empty()) {
      EXPECT_EQ(view.out.find(followed), std::string::npos) << view.out;
    } else {
      EXPECT_EQ(rows[6] + "\n", c.note) << "right behind the table";
    }
  }

  // A GPT disk: its protective MBR is noted, and its C/H/S, which by
  // convention mean nothing, are not checked.
  TempDir dir;
  DiskImage image(dir / "gpt.img", 32768);
  partitionWithSfdisk(image.path(), "label: gpt\nsize=4096\n");
  const KavrexResult view = runOn(image.path(), {"view"});
  EXPECT_EQ(view.exitCode, 0);
  const std::vector<std::string> rows = lines(view.out);
  ASSERT_EQ(rows.size(), 7u) << view.out;
  EXPECT_EQ(rows[6],
            " entry 1 type EE: a protective MBR; the disk has a GPT, whose partitions the boot menu does "
            "not list.");
}

}  // namespace
}  // namespace kavrex::test

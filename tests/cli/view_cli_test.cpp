// view, viewall and dump of a hard disk through the real kavrex binary: the
// disk is an image in a temp folder given by --hdd, the tables are read by
// the V2 block's partition scan, and the image is never written.

#include <gtest/gtest.h>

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
  EXPECT_EQ(view.out, kExtendedDisplayDiskView);
  EXPECT_EQ(view.err, "");

  const KavrexResult all = runOn(image.path(), {"viewall"});
  EXPECT_EQ(all.exitCode, 0);
  EXPECT_EQ(all.out, kExtendedDisplayDiskViewAll);
  EXPECT_EQ(all.err, "");

  // The words in another case and order name the same display.
  const KavrexResult words = runOn(image.path(), {"1", "V2", "VIEWALL"});
  EXPECT_EQ(words.exitCode, 0);
  EXPECT_EQ(words.out, kExtendedDisplayDiskViewAll);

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
  DiskImage image = chainDisplayDisk(dir / "disk.img", 27);
  const std::string note =
      " HDD#1 holds more partition tables: not all are shown, only the first 26 \n";
  for (const char* command : {"view", "viewall", "dump"}) {
    SCOPED_TRACE(command);
    const KavrexResult result = runOn(image.path(), {command});
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_GE(result.out.size(), note.size());
    EXPECT_EQ(result.out.substr(result.out.size() - note.size()), note);
  }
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

// The kavrex binary's command line end to end: the usage text and when it is
// shown, the file argument's refusals, and the program's own options.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/disk_image.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"
#include "tool/cli/help.hpp"

namespace kavrex::test {
namespace {

// Kept apart from the tool's own copy, so that a slip in either shows.
constexpr const char* kExpectedUsage =
    " Quorvane IPL Ver 2.01\n"
    " KAVREX [ V1 or V2 ] [HDD#] Command [file] [other-options] \n"
    "   V1      : old type KAVREX (single-sector) \n"
    "   V2      : new type KAVREX (multi-sectors), is default.\n"
    "   HDD#    : 1 2 ... ( default 1 )\n"
    "   Command :\n"
    "     fdinst         : install to FD (A:)\n"
    "     inst           : install to HDD#\n"
    "     view [file]    : view HDD#(or file) partition table\n"
    "    (viewall [file] : view HDD#(or file) full data)\n"
    "     dump [file]    : hex dump HDD#(or file) full data\n"
    "     tofile file    : backup HDD partition table to DOS file\n"
    "     tohdd file     : restore HDD partition table from DOS file\n"
    "     quorvane2      : partition boot menu test mode\n"
    "   other-options: \n"
    "     systemID=xx,xx,xx : hidden partition ID pair\n"
    "                         default 'systemID=06,07,0B'\n"
    "                         (V1 'fdinst' and V1 'inst' only)\n"
    "     bu=bfile       : keep a copy overwrite sector\n"
    "     buonly         : backup to bu=bfile only. don't write to hdd \n"
    "                      (bu=bfile and buonly to V2 tohdd,inst only)\n";

std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += "[" + word + "]";
  return line;
}

KavrexResult runIn(const TempDir& dir, std::vector<std::string> args) {
  KavrexRun run;
  run.args = std::move(args);
  run.workingDir = dir.path();
  return runKavrexWith(run);
}

// A blank 1 MiB image as HDD#1, so that no run reaches for a host disk.
std::filesystem::path blankDisk(const TempDir& dir) {
  std::filesystem::path path = dir / "disk.img";
  std::ofstream(path, std::ios::binary) << std::string(1024 * 1024, '\0');
  return path;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(DriverCli, NoWordsPrintTheUsageText) {
  KavrexResult result = runKavrex({});
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kExpectedUsage);
  EXPECT_EQ(result.err, "");
}

// Words that leave no command to run: the usage text, code 2, and no file
// argument opened (none of these files exists).
TEST(DriverCli, NothingToRunPrintsTheUsageText) {
  const std::vector<std::vector<std::string>> cases = {
      {"V1"},
      {"3"},
      {"buonly", "systemID=06,07,0B"},
      {"tofile"},
      {"TOHDD"},
      {"V1", "tohdd"},
      {"inst", "disk.img"},
      {"V1", "inst", "disk.img"},
      // The second file word stops the scan before anything is opened.
      {"view", "a", "b"},
      {"dump", "a", "b", "size"},
      {"a", "b", "size"},
  };
  TempDir dir;
  for (const auto& words : cases) {
    SCOPED_TRACE(joined(words));
    KavrexResult result = runIn(dir, words);
    EXPECT_FALSE(result.timedOut);
    // Words that run nothing are an error a script can see.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, kExpectedUsage);
    EXPECT_EQ(result.err, "");
  }
}

TEST(DriverCli, MissingFileArgumentIsReported) {
  TempDir dir;
  const std::string expectedOut =
      " file 'missing.img' cannot open error " + std::to_string(ENOENT) + ". ";
  const std::string expectedErr = std::string(std::strerror(ENOENT)) + "\n";
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"view", "missing.img"}, {"missing.img", "viewall"}, {"V1", "dump", "missing.img"},
           {"tohdd", "missing.img"}}) {
    SCOPED_TRACE(joined(words));
    KavrexResult result = runIn(dir, words);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, expectedOut);
    EXPECT_EQ(result.err, expectedErr);
  }
}

TEST(DriverCli, FileOfNeitherKindIsRefused) {
  TempDir dir;
  std::string signature("trowa200 \0", 10);
  writeBytes(dir / "no-signature.bin", std::string(560, '\0'));
  writeBytes(dir / "header-only.bin", signature + std::string(22, '\0'));
  writeBytes(dir / "one-over.bin", signature + std::string(22 + 528 + 1, '\0'));
  writeBytes(dir / "torn-first.bin", signature + std::string(22 + 527, '\0'));
  // Only tohdd takes a backup whose last record is torn, and only with a
  // whole record before it.
  for (const auto& [command, file] : std::vector<std::pair<std::string, std::string>>{
           {"view", "no-signature.bin"}, {"dump", "header-only.bin"}, {"view", "one-over.bin"},
           {"dump", "one-over.bin"}, {"tohdd", "torn-first.bin"}}) {
    SCOPED_TRACE(command + " " + file);
    KavrexResult result = runIn(dir, {command, file});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, " not partition or IPL backup file '" + file + "'\n");
    EXPECT_EQ(result.err, "");
  }
}

// The usage text is the answer only when nothing can run: a command that
// has what it needs runs instead (fdinst and the test mode ignore a file).
TEST(DriverCli, RunnableCommandsDoNotPrintTheUsageText) {
  TempDir dir;
  std::string disk = blankDisk(dir).string();
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"view"}, {"dump", "2"}, {"fdinst", "some.file"}, {"tofile", "saved.bin"}}) {
    SCOPED_TRACE(joined(words));
    std::vector<std::string> args = {"--hdd", disk};
    args.insert(args.end(), words.begin(), words.end());
    KavrexResult result = runIn(dir, args);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.out.find(" " + kMenuBanner + "\n KAVREX"), std::string::npos);
  }
}

// Choosing the command touches no drive: a missing image is reported only
// when a command is to run.
TEST(DriverCli, MissingImageIsReportedWhenACommandRuns) {
  TempDir dir;
  std::string missing = (dir / "missing.img").string();
  const std::string reason = std::strerror(ENOENT);

  KavrexResult usage = runKavrex({"--hdd", missing});
  EXPECT_EQ(usage.exitCode, 0);
  EXPECT_EQ(usage.out, kExpectedUsage);
  EXPECT_EQ(usage.err, "");

  writeBytes(dir / "bad.bin", std::string(560, '\0'));
  KavrexResult refused = runIn(dir, {"--hdd", missing, "view", "bad.bin"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, " not partition or IPL backup file 'bad.bin'\n");
  EXPECT_EQ(refused.err, "");

  KavrexResult viewed = runKavrex({"--hdd", missing, "view"});
  EXPECT_FALSE(viewed.timedOut);
  EXPECT_NE(viewed.err.find(missing), std::string::npos) << viewed.err;
  EXPECT_NE(viewed.err.find(reason), std::string::npos) << viewed.err;
}

// view and dump of a file argument show the file alone: even the host's own
// disks, which stand in when no --hdd is given, are not opened. The fake
// kernel disk list names a device that does not exist, so opening it would
// say so on standard error.
TEST(DriverCli, FileViewsOpenNoDrive) {
  TempDir dir;
  std::filesystem::create_directories(dir / "sys" / "block" / "kavrexnodisk");
  writeBytes(dir / "mbr.bin", std::string(512, '\0'));
  const std::string sysfs = (dir / "sys").string();
  for (const char* command : {"view", "viewall", "dump"}) {
    KavrexResult shown = runIn(dir, {"--sysfs-root", sysfs, command, "mbr.bin"});
    EXPECT_EQ(shown.exitCode, 0) << command;
    EXPECT_EQ(shown.err, "") << command;
  }
  KavrexResult disk = runIn(dir, {"--sysfs-root", sysfs, "view"});
  EXPECT_NE(disk.err.find("/dev/kavrexnodisk"), std::string::npos) << disk.err;
}

// The usage text stays as it is; the word size, which it leaves out, gets a
// line of its own before the platform options.
TEST(DriverCli, HelpOptionShowsUsageThenSizeThenPlatformHelp) {
  KavrexResult result = runKavrex({"--help"});
  EXPECT_EQ(result.exitCode, 0);
  const std::string usage = kExpectedUsage;
  const std::string platformHelp = tool::platformOptionsHelp();
  ASSERT_GE(result.out.size(), usage.size() + platformHelp.size()) << result.out;
  EXPECT_EQ(result.out.substr(0, usage.size()), usage);
  EXPECT_TRUE(result.out.ends_with(platformHelp)) << result.out;
  const std::string between = result.out.substr(
      usage.size(), result.out.size() - usage.size() - platformHelp.size());
  EXPECT_NE(between.find(" size "), std::string::npos) << between;
  EXPECT_EQ(result.err, "");
}

TEST(DriverCli, UnknownOptionEndsWithCodeTwo) {
  KavrexResult result = runKavrex({"view", "--no-such-option"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("kavrex: ", 0), 0u) << result.err;
}

TEST(DriverCli, ListDrivesOptionAnswersAlone) {
  TempDir dir;
  std::string disk = blankDisk(dir).string();
  // The words are not looked at: no usage text, no command.
  KavrexResult result = runKavrex({"--hdd", disk, "inst", "--list-drives"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find(disk), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find(" " + kMenuBanner), std::string::npos);
  EXPECT_EQ(result.err, "");
}

// The BIOS's own geometry comes from the kernel's EDD entry with the disk's
// signature; any other disk goes by the rule, --geometry beats both. sfdisk
// ends a 16 MiB disk's partition on head 10, sector 8 (for 255 heads), which
// QEMU takes for 11 heads of 8 sectors.
TEST(DriverCli, ListDrivesNamesWhereEachGeometryCameFrom) {
  TempDir dir;
  const std::filesystem::path sys = dir / "sys";
  auto addEdd = [&](const std::string& entry, const std::string& signature) {
    const std::filesystem::path folder = sys / "firmware" / "edd" / entry;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "mbr_signature") << signature << "\n";
    std::ofstream(folder / "legacy_max_cylinder") << "63\n";
    std::ofstream(folder / "legacy_max_head") << "63\n";
    std::ofstream(folder / "legacy_sectors_per_track") << "32\n";
  };
  addEdd("int13_dev80", "0x1234abcd");
  addEdd("int13_dev81", "0xdeadbeef");
  addEdd("int13_dev82", "0x00000000");
  DiskImage known(dir / "known.img", 131072);
  partitionWithSfdisk(known.path(), "label: dos\nlabel-id: 0x1234abcd\nstart=2048, type=6\n");
  DiskImage other(dir / "other.img", 32768);
  partitionWithSfdisk(other.path(), "label: dos\nlabel-id: 0x0badf00d\nstart=2048, type=6\n");
  DiskImage blank(dir / "blank.img", 32768);

  const KavrexResult result =
      runKavrex({"--sysfs-root", sys.string(), "--hdd", known.path().string(), "--hdd",
                 other.path().string(), "--hdd", blank.path().string(), "--hdd",
                 known.path().string(), "--geometry", "100,4,17", "--list-drives"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            "80h HDD#1 " + known.path().string() +
                " 131072 sectors (64 MiB) C/H/S 64/64/32 by BIOS (EDD int13_dev80) extensions yes boot code: zeros (no boot code)\n"
                "81h HDD#2 " + other.path().string() +
                " 32768 sectors (16 MiB) C/H/S 371/11/8 by MBR entry 1 extensions yes boot code: zeros (no boot code)\n"
                "82h HDD#3 " + blank.path().string() +
                " 32768 sectors (16 MiB) C/H/S 31/16/63 by size extensions yes boot code: zeros (no boot code)\n"
                "83h HDD#4 " + known.path().string() +
                " 131072 sectors (64 MiB) C/H/S 100/4/17 by --geometry extensions yes boot code: zeros (no boot code)\n");
  EXPECT_EQ(result.err, "");
}

TEST(DriverCli, VersionOptionNamesTheToolAndTheBlocksBanner) {
  KavrexResult result = runKavrex({"--version"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, std::string("kavrex ") + KAVREX_VERSION +
                            "\nboot blocks: " + kMenuBanner + "\n");
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace kavrex::test

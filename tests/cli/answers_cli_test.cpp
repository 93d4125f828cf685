// What a script can rely on: the exit code of every way a command line and
// its answers can end, and what each of them wrote. Words that form no
// command exit 2, the end of input at any question exits 3 with one line on
// standard error, an explicit no exits 0; nothing is written in any of
// these. "yes" in full and --yes answer as "y" does.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/install_cli.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDiskSectors = 131072;  // 64 MiB
constexpr std::uint64_t kFloppySectors = 2880;  // 1.44 MB

// The drives of one case: a disk as sfdisk partitions it, a diskette,
// and a backup of the disk taken before the disk was changed, so that a
// restore has something to write.
struct Drives {
  explicit Drives(const TempDir& dir)
      : disk(dir / "disk.img", kDiskSectors),
        floppy(dir / "fd.img", kFloppySectors, ImageGeometry{.heads = 2, .sectorsPerTrack = 18}) {
    partitionWithSfdisk(disk.path(), "label: dos\nstart=2048, type=6, bootable\n");
    const KavrexResult saved = runIn(dir, {"--hdd", disk.path().string(), "--yes", "tofile", "saved.bak"},
                                     std::nullopt);
    EXPECT_EQ(saved.exitCode, 0) << saved.out << saved.err;
    // Other boot code before the table: what a restore of saved.bak writes
    // back.
    Bytes mbr = disk.readSector(0);
    const Bytes code = patternSector(0, 0x77);
    std::copy(code.begin(), code.begin() + 0x1B8, mbr.begin());
    disk.writeSector(0, mbr);
  }

  DiskImage disk;
  DiskImage floppy;
};

struct AnswerCase {
  std::vector<std::string> words;   // behind --hdd disk.img --fd fd.img
  std::optional<std::string> input;  // absent: standard input ends at once
  int exitCode;
  const char* unanswered;  // the question the end-of-input line names, or nullptr
  bool written;            // the disk or the diskette changed, x.bak or dry.bak made
};

std::string noAnswerLine(const std::string& question) {
  return "kavrex: no answer to \"" + question + "\" (end of input): nothing written\n";
}

TEST(AnswersCli, ExitCodesAndWhatWasWritten) {
  const std::vector<AnswerCase> cases = {
      // Words that form no command: the usage text and 2.
      {{"isnt"}, "y\n", 2, nullptr, false},
      {{"tofile"}, "y\n", 2, nullptr, false},
      {{"tohdd"}, "y\n", 2, nullptr, false},
      {{"V3", "inst"}, "y\ny\ny\n", 2, nullptr, false},
      {{"-x"}, "y\n", 2, nullptr, false},
      {{"inst", "-x"}, "y\ny\ny\n", 2, nullptr, false},
      {{"view", "a", "b"}, std::nullopt, 2, nullptr, false},
      // inst V2: ready and sure on a fresh disk.
      {{"inst"}, std::nullopt, 3, "check disk information. ready ?", false},
      {{"inst"}, "y\n", 3, "sure ?", false},
      {{"inst"}, "y\nn\n", 0, nullptr, false},
      {{"inst"}, "n\n", 0, nullptr, false},
      {{"inst"}, "no\n", 0, nullptr, false},
      {{"inst"}, "yes\nYes\n", 0, nullptr, true},
      {{"inst"}, "ja\ny\nmaybe\ny\n", 0, nullptr, true},
      {{"--yes", "inst"}, std::nullopt, 0, nullptr, true},
      {{"inst", "buonly", "bu=dry.bak"}, "y\n", 3, "sure ?", false},
      // inst V1 and the diskette installs: one question each.
      {{"V1", "inst"}, std::nullopt, 3, "sure", false},
      {{"V1", "inst"}, "n\n", 0, nullptr, false},
      {{"V1", "inst"}, "yes\n", 0, nullptr, true},
      {{"fdinst"}, std::nullopt, 3, "sure", false},
      {{"fdinst"}, "Y\n", 0, nullptr, true},
      {{"V1", "fdinst"}, std::nullopt, 3, "sure", false},
      {{"--yes", "V1", "fdinst"}, std::nullopt, 0, nullptr, true},
      // tofile: one question; x.bak is not made without a yes.
      {{"tofile", "x.bak"}, std::nullopt, 3, "sure", false},
      {{"tofile", "x.bak"}, "n\n", 0, nullptr, false},
      {{"tofile", "x.bak"}, "yes\n", 0, nullptr, true},
      // tohdd: ready, a question for each kind of sector, sure.
      {{"tohdd", "saved.bak"}, std::nullopt, 3, "ready ?", false},
      {{"tohdd", "saved.bak"}, "y\n", 3, "restore MBR ?", false},
      {{"tohdd", "saved.bak"}, "y\ny\n", 3, "restore extraMBR sectors ?", false},
      {{"tohdd", "saved.bak"}, "y\ny\ny\n", 3, "sure ?", false},
      {{"tohdd", "saved.bak"}, "y\nn\nn\n", 0, nullptr, false},
      {{"tohdd", "saved.bak"}, "y\ny\ny\nn\n", 0, nullptr, false},
      {{"tohdd", "saved.bak"}, "y\ny\ny\ny\n", 0, nullptr, true},
      {{"--yes", "tohdd", "saved.bak"}, std::nullopt, 0, nullptr, true},
  };
  for (const AnswerCase& c : cases) {
    std::string trace;
    for (const std::string& word : c.words) trace += word + " ";
    SCOPED_TRACE(trace + "answered '" + c.input.value_or("<end>") + "'");
    TempDir dir;
    Drives drives(dir);
    const Bytes diskBefore = contentsOf(drives.disk.path());
    const Bytes floppyBefore = contentsOf(drives.floppy.path());

    const KavrexResult result =
        runIn(dir, withDrives(c.words, {drives.disk.path()}, drives.floppy.path()), c.input);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    if (c.unanswered != nullptr) {
      EXPECT_EQ(result.err, noAnswerLine(c.unanswered));
    } else {
      EXPECT_EQ(result.err.find("no answer"), std::string::npos) << result.err;
    }
    if (c.exitCode == 2) {
      EXPECT_NE(result.out.find(" Quorvane IPL Ver 2.01\n"), std::string::npos);
    }
    const bool written = contentsOf(drives.disk.path()) != diskBefore ||
                         contentsOf(drives.floppy.path()) != floppyBefore || fs::exists(dir / "x.bak") ||
                         fs::exists(dir / "dry.bak");
    EXPECT_EQ(written, c.written);
  }
}

// --yes prints the answer after each prompt, so the output reads as a
// transcript typed at a terminal would.
TEST(AnswersCli, YesPrintsItsAnswerAfterEachPrompt) {
  TempDir dir;
  Drives drives(dir);
  const KavrexResult result = runIn(dir, withDrives({"--yes", "inst"}, {drives.disk.path()}), std::nullopt);
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find(" check disk information. ready ?  Y/N ? y\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" sure ?  Y/N ? y\n0/0/2  write to HDD#1\n"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace kavrex::test

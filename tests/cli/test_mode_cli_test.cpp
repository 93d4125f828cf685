// quorvane2 through the real binary with scripted keys on standard input,
// on images partitioned by sfdisk and installed by kavrex's own inst: what
// reaches the disk ([B], [M] and Return nothing, [W] the changed MBR, never the
// option sector), the screen printed when the keys run out or after E, the
// exit status, and the overflow warning of a disk with 27 table sectors
// that the boot itself (100 slots) does not show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/option_sector.hpp"
#include "common/v2_layout.hpp"
#include "tests/cli/install_cli.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/loop_device.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

constexpr std::size_t kMbrBytes = 512;
constexpr std::size_t kSecondEntryFlag = 0x1CE;
const std::string kOverflowLine = "    WARNING: too many partitions, not avail all partition.";

// The printed screen's line `row` (0-24).
std::string screenLine(const std::string& printout, int row) {
  std::size_t start = 0;
  for (int k = 0; k < row; ++k) start = printout.find('\n', start) + 1;
  return printout.substr(start, printout.find('\n', start) - start);
}

class TestModeCli : public ::testing::Test {
 protected:
  // An 8 MiB image with an active FAT16 and an NTFS-typed partition, V2
  // installed by the tool.
  std::filesystem::path installedImage() {
    const auto path = dir_ / "disk.img";
    DiskImage image(path, 16384);
    partitionWithSfdisk(path, "label: dos\nlabel-id: 0x1234abcd\nstart=2048, size=4096, type=6, bootable\n"
                              "start=6144, size=4096, type=7\n");
    const KavrexResult installed = runKavrex({"--hdd", path.string(), "--yes", "inst"});
    EXPECT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    return path;
  }

  TempDir dir_;
};

struct KeysCase {
  const char* name;
  std::string keys;
  bool mbrWritten;
  std::string row2;  // the printed screen
  std::string row3;
  std::string row17;
};

TEST_F(TestModeCli, OnlyWWritesAndOnlyTheChangedTables) {
  const std::vector<KeysCase> cases = {
      {"B does nothing", "down b", false, "    A#11 06", "   * #12 07", ""},
      {"M does nothing, not even its refusal on disk 1", "down m", false, "    A#11 06", "   * #12 07", ""},
      {"Return then E changes nothing on disk", "down enter E", false, "     #11 16", "   *A#12 07", ""},
      {"Return on an empty entry is refused", "down down enter", false, "    A#11 06", "     #12 07",
       "    boot fail, bootable partition"},
      {"Return on an empty entry changes nothing for W to write", "down down enter w", false, "    A#11 06",
       "     #12 07", ""},
      {"Shift+A then W writes that MBR", "down shift+a w", true, "    A#11 06", "   *A#12 07", ""},
      {"options completed, then W: the save fails", "o right enter w", false, "   *A#11 06", "     #12 07", ""},
      {"W on another partition: the save fails", "down w", false, "    A#11 06", "   * #12 07", ""},
      {"W with nothing changed", "w", false, "   *A#11 06", "     #12 07", ""},
  };
  for (const KeysCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = installedImage();
    const Bytes before = contentsOf(path);

    const KavrexResult run = runKavrex({"--hdd", path.string(), "quorvane2"}, c.keys);

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Bytes after = contentsOf(path);
    EXPECT_EQ(slice(after, kMbrBytes, after.size()), slice(before, kMbrBytes, before.size()))
        << "nothing but the MBR changes, the option sector included";
    if (c.mbrWritten) {
      Bytes expected = slice(before, 0, kMbrBytes);
      expected[kSecondEntryFlag] = 0x80;
      EXPECT_EQ(slice(after, 0, kMbrBytes), expected);
    } else {
      EXPECT_EQ(slice(after, 0, kMbrBytes), slice(before, 0, kMbrBytes));
    }
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 25) << run.out;
    EXPECT_EQ(screenLine(run.out, 0), kMenuBannerRow);
    EXPECT_EQ(screenLine(run.out, 2), c.row2);
    EXPECT_EQ(screenLine(run.out, 3), c.row3);
    EXPECT_EQ(screenLine(run.out, 17), c.row17);
    EXPECT_EQ(run.out.find(" \n"), std::string::npos) << "no trailing blanks";
  }
}

TEST_F(TestModeCli, TwentySevenTableSectorsShowTheOverflowWarningThatTheBootDoesNot) {
  // A 5 GiB sparse image, so that sfdisk's C/H/S (255 heads) are the
  // BIOS's: three primaries and 26 logical partitions, 27 table sectors.
  const auto path = dir_ / "many.img";
  DiskImage image(path, 5ull << 21);
  std::string script = "label: dos\nsize=16M, type=6, bootable\nsize=16M, type=7\nsize=16M, type=b\nsize=1G, type=5\n";
  for (int k = 0; k < 26; ++k) script += "size=16M, type=83\n";
  partitionWithSfdisk(path, script);
  ASSERT_EQ(runKavrex({"--hdd", path.string(), "inst"}, "y\ny\n").exitCode, 0);

  const KavrexResult test = runKavrex({"--hdd", path.string(), "quorvane2"}, "");
  EXPECT_EQ(test.exitCode, 0) << test.err;
  EXPECT_EQ(screenLine(test.out, 17), kOverflowLine) << test.out;
  EXPECT_EQ(screenLine(test.out, 2), "   *A#11 06");

  const KavrexResult boot = runKavrex({"--hdd", path.string(), "--boot"}, "");
  EXPECT_EQ(screenLine(boot.out, 2), "   *A#11 06") << boot.out << boot.err;
  EXPECT_EQ(screenLine(boot.out, 17), "") << "100 slots at boot";
}

// The test runs with the carried options; one line after the screen names
// the option bytes in which HDD#1's V2 differs, when its stage would enter
// it: not for a V2 whose checksum no longer passes.
TEST_F(TestModeCli, InstalledOptionsOtherThanTheCarriedOnesAreNamedAfterTheRun) {
  const std::string note = " the test ran with the tool's own boot options; the V2 on HDD#1 sets ";
  const std::string tail = " otherwise, and --boot runs its menu with them.\n";
  struct Change {
    std::size_t offset;  // from the start of sector 2
    std::uint8_t value;
  };
  struct Case {
    const char* name;
    std::vector<Change> changes;
    std::string named;  // empty: no line
  };
  const std::size_t options = option_offset::optionBytes;
  const std::vector<Case> cases = {
      {"as carried", {}, ""},
      {"countdown and over 8G",
       {{optionSectorOffset(v2::autoBootSeconds), 5}, {optionSectorOffset(v2::int13Extension), 0}},
       "\"don't touch partition menu to auto boot\", \"int13h extension access\""},
      {"last-booted partition", {{options, 0x81}, {options + 1, 2}}, "\"previous '*' partition\""},
      {"a spoilt checksum", {{optionSectorOffset(v2::autoBootSeconds), 5}, {3 * kMbrBytes + 7, 0xAB}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = installedImage();
    {
      std::fstream disk(path, std::ios::in | std::ios::out | std::ios::binary);
      for (const Change& change : c.changes) {
        disk.seekp(static_cast<std::streamoff>(kMbrBytes + change.offset));
        disk.put(static_cast<char>(change.value));
      }
    }

    const KavrexResult run = runKavrex({"--hdd", path.string(), "quorvane2"}, "e\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (c.named.empty()) {
      EXPECT_EQ(run.out.find(note), std::string::npos) << run.out;
    } else {
      const std::string line = note + c.named + tail;
      ASSERT_GE(run.out.size(), line.size());
      EXPECT_EQ(run.out.substr(run.out.size() - line.size()), line) << "after the screen:\n" << run.out;
    }
  }
}

// What the run's --hdd options name.
enum class Disks {
  image,             // HDD#1 the installed image
  loopThenImage,     // HDD#1 a loop device over the image, HDD#2 the image itself
  missingFile,       // HDD#1 a path that does not exist
};

// The status says whether the test failed, while the screen stays as the
// menu left it: a [W] whose write fails or is refused, or a menu with
// nothing to list because HDD#1's MBR cannot be read, ends with 1 and one
// line on standard error (the drive map's own where it said why); a run
// without [W], or whose [W] wrote, ends with 0.
TEST_F(TestModeCli, AFailedWriteOrAnUnreadableMbrEndsWith1AndTheScreenAsTheMenuLeftIt) {
  const std::string writeError = "    partition-tables write error";
  struct Case {
    const char* name;
    Disks disks;
    std::vector<std::string> faults;  // on the image
    std::string keys;
    int exitCode;
    std::string errAfterImage;  // standard error after "kavrex: HDD#n (IMAGE"; empty: nothing
    std::string row2;
    std::string row17;
  };
  const std::vector<Case> cases = {
      {"no W", Disks::image, {}, "down", 0, "", "    A#11 06", ""},
      {"W writes", Disks::image, {}, "down shift+a w", 0, "", "    A#11 06", ""},
      {"W with a write fault", Disks::image, {"--fault", "write@0"}, "down shift+a w", 1,
       "): sector 0 could not be written, so the [W] failed\n", "    A#11 06", writeError},
      // HDD#1's write through the loop device changes the sector that
      // HDD#2's write then finds other than it read.
      {"W after the image changed under it", Disks::loopThenImage, {}, "down shift+a right shift+a w", 1,
       "): sector 0 changed since it was read (another program?); nothing more written\n", "    A#11 06   A#21 06",
       writeError},
      {"the MBR cannot be read", Disks::image, {"--fault", "read@0"}, "", 1,
       "): the MBR could not be read, so the menu listed no partition\n", "", ""},
      {"HDD#1 does not open: only the drive map says so", Disks::missingFile, {}, "", 1, "", "", ""},
  };
  const std::string missing = (dir_.path() / "missing.img").string();
  std::string loopSkipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = installedImage().string();
    std::vector<std::string> args = {"--hdd", image};
    std::string expectedErr = c.errAfterImage.empty() ? "" : "kavrex: HDD#1 (" + image + c.errAfterImage;
    std::optional<LoopDevice> loop;
    if (c.disks == Disks::loopThenImage) {
      loop = LoopDevice::attach(image, loopSkipped);
      if (!loop) continue;
      args = {"--hdd", loop->path().string(), "--hdd", image};
      expectedErr = "kavrex: HDD#2 (" + image + c.errAfterImage;
    } else if (c.disks == Disks::missingFile) {
      args = {"--hdd", missing};
      expectedErr = "kavrex: " + missing + ": No such file or directory\n";
    }
    args.insert(args.end(), c.faults.begin(), c.faults.end());
    args.push_back("quorvane2");

    const KavrexResult run = runKavrex(args, c.keys);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err, expectedErr);
    // Without HDD#1 the option look's line follows the screen.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), c.disks == Disks::missingFile ? 26 : 25) << run.out;
    EXPECT_EQ(screenLine(run.out, 2), c.row2);
    EXPECT_EQ(screenLine(run.out, 17), c.row17);
  }
  if (!loopSkipped.empty()) GTEST_SKIP() << "the case through a loop device: " << loopSkipped;
}

TEST_F(TestModeCli, EEndsTheTestWithTheScreenPrintedAndStatus0) {
  const auto path = installedImage();
  const KavrexResult run = runKavrex({"--hdd", path.string(), "quorvane2", "ignored.file"}, "down\nE\nup\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(screenLine(run.out, 3), "   * #12 07") << "the screen as E left it";
  EXPECT_EQ(run.err, "");

  const KavrexResult refused = runKavrex({"--hdd", path.string(), "quorvane2"}, "down sideways");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("unknown key name \"sideways\""), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace kavrex::test

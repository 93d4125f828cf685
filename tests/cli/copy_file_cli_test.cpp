// The bu= copy stays restorable whatever stops it: on a file system that
// fills up the copy ends with its last whole record, which tohdd takes; a copy whose last record is torn is restored up to that
// record, which tohdd names (exit 1); a copy whose sync fails lets the
// run write nothing; and the copy of a run that wrote nothing to the disk
// is removed again, so that the same run can follow.

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/backup_format.hpp"
#include "common/sector_record.hpp"
#include "tests/cli/install_cli.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"
#include "tool/ipl/track_zero.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kCylinder = 16 * 63;
constexpr std::uint64_t kDiskSectors = 20 * kCylinder;
using tool::kV2InstallSectors;
const std::string kYesToAll = "y\ny\ny\ny\ny\ny\n";

class CopyFileCli : public ::testing::Test {
 protected:
  void SetUp() override {
    DiskImage disk(image_, kDiskSectors);
    disk.setPrimary(0, {.type = 0x06, .startLba = kCylinder, .sizeSectors = 2 * kCylinder, .active = true});
    // The extraMBR area holds a fill the install takes for free, so that
    // every write changes the disk.
    for (std::uint64_t lba = 1; lba < kV2InstallSectors; ++lba) disk.writeSector(lba, Bytes(kSectorBytes, 0xFF));
    before_ = contentsOf(image_);
  }

  KavrexResult run(std::vector<std::string> words) const {
    std::vector<std::string> args = {"--sysfs-root", (dir_ / "no-sysfs").string(), "--hdd", image_.string()};
    args.insert(args.end(), words.begin(), words.end());
    return runIn(dir_, args, kYesToAll);
  }

  // Sectors [from, to) of the image now, against `bytes`.
  bool sectorsAre(std::uint64_t from, std::uint64_t to, const Bytes& bytes) const {
    const Bytes now = contentsOf(image_);
    return slice(now, from * kSectorBytes, to * kSectorBytes) == slice(bytes, from * kSectorBytes, to * kSectorBytes);
  }

  TempDir dir_;
  fs::path image_ = dir_ / "hdd.img";
  Bytes before_;
};

// A tmpfs of one page (4,096 bytes), mounted for the test and unmounted
// after it.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& at) : at_(at) {
    fs::create_directories(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=4k") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount(at_.c_str());
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string error_;
};

// Room for the header and seven records (sectors 2 to 8): the eighth
// (sector 9) does not fit, nor do the later ones. Every sector is copied
// before the first write, so the install writes nothing and removes its
// copy; with buonly the copy is kept, cut back to its seven whole records,
// and tohdd restores it.
TEST_F(CopyFileCli, OnAFullFileSystemTheCopyEndsWithAWholeRecordAndRestores) {
  SmallFileSystem small(dir_ / "small");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.error();
  const fs::path copy = dir_ / "small" / "c.bak";
  std::string full;
  for (int i = 0; i < 7; ++i) full += std::string(std::strerror(ENOSPC)) + "\n";

  const KavrexResult install = run({"inst", "bu=" + copy.string()});
  EXPECT_EQ(install.exitCode, 1);
  EXPECT_NE(install.out.find("0/0/9  read HDD#1. write to backup. \n cannot write to backup file. \n"),
            std::string::npos)
      << install.out;
  EXPECT_TRUE(install.out.ends_with(" file '" + copy.string() + "' removed: nothing was written to HDD#1. \n"))
      << install.out;
  EXPECT_EQ(install.err, full);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(contentsOf(image_) == before_);

  const KavrexResult dryRun = run({"inst", "buonly", "bu=" + copy.string()});
  EXPECT_EQ(dryRun.exitCode, 1);
  EXPECT_EQ(dryRun.err, full);
  ASSERT_TRUE(fs::exists(copy)) << dryRun.out;
  EXPECT_EQ(fs::file_size(copy), kBackupHeaderBytes + 7 * kSectorRecordBytes);
  const KavrexResult restore = run({"tohdd", copy.string()});
  EXPECT_EQ(restore.exitCode, 0) << restore.out;
  EXPECT_NE(restore.out.find("0/0/8  restore to HDD#1\n"), std::string::npos) << restore.out;
  EXPECT_TRUE(contentsOf(image_) == before_) << restore.out;
}

// The copy of a whole install, its last record (sector 1, written last) cut
// to 368 bytes as a crash in the middle of the append leaves it.
TEST_F(CopyFileCli, ACopyWhoseLastRecordIsTornRestoresTheWholeRecords) {
  const fs::path copy = dir_ / "c.bak";
  ASSERT_EQ(run({"inst", "bu=" + copy.string()}).exitCode, 0);
  const Bytes installed = contentsOf(image_);
  fs::resize_file(copy, kBackupHeaderBytes + 13 * kSectorRecordBytes + 368);

  const KavrexResult restore = run({"tohdd", copy.string()});
  EXPECT_EQ(restore.exitCode, 1) << restore.out;
  EXPECT_NE(restore.out.find(" file '" + copy.string() +
                             "' ends in a torn record: record 14 holds 368 of 528 bytes and is not restored. \n"),
            std::string::npos)
      << restore.out;
  EXPECT_TRUE(sectorsAre(1, kV2InstallSectors, before_)) << "sectors 2 to 14 are back";
  EXPECT_TRUE(sectorsAre(0, 1, installed)) << "sector 1 was in the torn record";

  // view and dump take no torn file: only a restore has use for its whole records.
  EXPECT_EQ(run({"view", copy.string()}).exitCode, 1);
}

// The first write fails, or the first sector cannot be read for the copy:
// the run writes nothing to the disk, and its copy is removed again.
TEST_F(CopyFileCli, TheCopyOfARunThatWroteNothingIsRemoved) {
  struct Case {
    const char* fault;
    std::string firstLine;  // of sector 2, the first one written
  };
  const Case cases[] = {
      {"write@1", "0/0/2  read HDD#1. write to backup. write to HDD#1\n cannot restore to HDD#1. \n"},
      {"read@1", "0/0/2  read HDD#1. \n cannot read from HDD. \n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    fs::remove(dir_ / "copy.bak");
    const KavrexResult failed = run({"--fault", c.fault, "inst", "bu=copy.bak"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.out.find(c.firstLine), std::string::npos) << failed.out;
    EXPECT_TRUE(failed.out.ends_with("0/0/1  read HDD#1. write to backup. \n"
                                     " file 'copy.bak' removed: nothing was written to HDD#1. \n"))
        << failed.out;
    EXPECT_FALSE(fs::exists(dir_ / "copy.bak"));
    EXPECT_TRUE(contentsOf(image_) == before_);
  }

  const KavrexResult again = run({"inst", "bu=copy.bak"});
  EXPECT_EQ(again.exitCode, 0) << again.out;
  EXPECT_EQ(fs::file_size(dir_ / "copy.bak"), kBackupHeaderBytes + kV2InstallSectors * kSectorRecordBytes);
}

// The copy's one sync fails (strace makes the first fsync, the copy's,
// fail with EIO): a copy the disk may not keep could not put the sectors
// back, so the run writes nothing and removes it.
TEST_F(CopyFileCli, ACopyWhoseSyncFailsWritesNothing) {
  KavrexRun install;
  install.launcher = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                      "-e", "inject=fsync:error=EIO:when=1"};
  install.args = {"--sysfs-root", (dir_ / "no-sysfs").string(), "--hdd", image_.string(), "inst", "bu=copy.bak"};
  install.input = kYesToAll;
  install.workingDir = dir_.path();
  const KavrexResult failed = runKavrexWith(install);
  EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
  EXPECT_NE(failed.out.find("0/0/2  read HDD#1. write to backup. \n cannot write to backup file. \n"),
            std::string::npos)
      << failed.out;
  EXPECT_TRUE(failed.out.ends_with(" file 'copy.bak' removed: nothing was written to HDD#1. \n")) << failed.out;
  EXPECT_EQ(failed.err, std::string(std::strerror(EIO)) + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "copy.bak"));
  EXPECT_TRUE(contentsOf(image_) == before_);
}

}  // namespace
}  // namespace kavrex::test

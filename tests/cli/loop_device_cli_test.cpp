// A host block device as the util-linux tools treat it, end to end: the
// real binary installs V1 onto a loop device over an image in the test's
// folder. A disk that another program holds locked is not written; a disk
// with a mounted partition is written with a warning that names it, given
// before the first question, for the image file behind the loop device as
// well, and so is a swap area in use; a restore that would re-type a
// mounted partition, or move the swap area, is refused; and no backup is
// ever written onto the device. Loop devices need root: elsewhere
// these tests say they were skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/disk_image.hpp"
#include "tests/support/host_tool.hpp"
#include "tests/support/loop_device.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDiskSectors = 16384;  // 8 MiB
constexpr std::size_t kCodeBytes = 446;

std::vector<std::uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class LoopDeviceCli : public ::testing::Test {
 protected:
  void SetUp() override {
    image_.emplace(dir_ / "disk.img", kDiskSectors);
    partitionWithSfdisk(image_->path(), "label: dos\n2048,8192,83\n10240,,83\n");
    std::string whyNot;
    loop_ = LoopDevice::attach(image_->path(), whyNot);
    if (!loop_) GTEST_SKIP() << whyNot;
  }

  KavrexResult installV1() {
    return runKavrex({"--hdd", loop_->path().string(), "V1", "inst"}, "y\n");
  }
  std::vector<std::uint8_t> mbr() const { return image_->readSector(0); }

  TempDir dir_;
  std::optional<DiskImage> image_;
  std::optional<LoopDevice> loop_;
};

TEST_F(LoopDeviceCli, ADiskAnotherProgramHoldsLockedIsNotWritten) {
  const int other = ::open(loop_->path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  const std::vector<std::uint8_t> before = mbr();

  const KavrexResult result = installV1();
  ::close(other);
  ASSERT_FALSE(result.timedOut);
  EXPECT_NE(result.exitCode, 0);
  EXPECT_EQ(result.err, "kavrex: " + loop_->path().string() +
                            ": locked by another program (or another drive of this run); "
                            "nothing written\n");
  EXPECT_EQ(result.out.find(" sure "), std::string::npos) << "refused before the question\n"
                                                         << result.out;
  EXPECT_TRUE(mbr() == before);
}

TEST_F(LoopDeviceCli, AMountedPartitionIsNamedWhenTheDiskIsWritten) {
  const fs::path partition = loop_->partition(1);
  runToolOrThrow("mkfs.ext2", partition, {"-q", "-F", partition.string()});
  std::string whyNot;
  const auto mounted = MountedFileSystem::mount(partition, dir_ / "mnt", whyNot);
  if (!mounted) GTEST_SKIP() << whyNot;

  const KavrexResult result = installV1();
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "kavrex: " + loop_->path().string() + ": warning: " + partition.string() +
                            " is mounted on " + fs::canonical(mounted->mountPoint()).string() +
                            "\n");
  EXPECT_NE(result.out.find(" HDD#1 write Ok. \n"), std::string::npos) << result.out;
  const std::vector<std::uint8_t> sector = mbr();
  EXPECT_NE(std::vector<std::uint8_t>(sector.begin(), sector.begin() + kCodeBytes),
            std::vector<std::uint8_t>(kCodeBytes, 0))
      << "V1 is in the MBR";
}

// The loop device as the target of a backup: refused before the question,
// and the device's disk keeps its tables.
TEST_F(LoopDeviceCli, ABackupIsNeverWrittenOntoABlockDevice) {
  const std::vector<std::uint8_t> before = image_->readSectors(0, 64);
  for (const auto& words :
       {std::vector<std::string>{"tofile"}, std::vector<std::string>{"V1", "tofile"}}) {
    std::vector<std::string> args = {"--hdd", image_->path().string()};
    args.insert(args.end(), words.begin(), words.end());
    args.push_back(loop_->path().string());
    const KavrexResult result = runKavrex(args, "y\n");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "kavrex: " + loop_->path().string() +
                              ": is a block device; a backup goes to a regular file\n");
    EXPECT_EQ(result.out, "");
  }
  EXPECT_TRUE(image_->readSectors(0, 64) == before);
}

// How a partition of the loop device is in use, and the change to its entry
// in a backup that a restore must not make while it is.
struct PartitionUse {
  const char* name;
  bool swap;  // the kernel's swap area; otherwise an ext2 file system mounted
  int partition;
  void (*changeEntry)(std::vector<std::uint8_t>& backup);
};

void PrintTo(const PartitionUse& use, std::ostream* out) { *out << use.name; }

// The MBR's entry `index` in a backup as tofile makes it.
std::size_t entryInBackup(std::size_t index) { return 32 + 16 + 0x1BE + 16 * index; }

const PartitionUse kPartitionUses[] = {
    {"Mounted", false, 1, [](std::vector<std::uint8_t>& backup) { backup[entryInBackup(0) + 4] = 0x07; }},
    // Partition 2 a megabyte later, ending where it ends: the swap area would
    // lie partly outside it. The swap area has no mount, yet the kernel
    // writes its pages there as it pleases.
    {"SwappedTo", true, 2,
     [](std::vector<std::uint8_t>& backup) {
       std::uint8_t& start = backup[entryInBackup(1) + 9];  // bits 8-15 of the start LBA
       std::uint8_t& size = backup[entryInBackup(1) + 13];
       start = static_cast<std::uint8_t>(start + 2048 / 256);
       size = static_cast<std::uint8_t>(size - 2048 / 256);
     }},
};

class PartitionInUse : public LoopDeviceCli, public ::testing::WithParamInterface<PartitionUse> {
 protected:
  void SetUp() override {
    LoopDeviceCli::SetUp();
    if (IsSkipped()) return;
    partition_ = loop_->partition(GetParam().partition);
    std::string whyNot;
    if (GetParam().swap) {
      swap_ = ActiveSwap::activate(partition_, whyNot);
      if (!swap_) GTEST_SKIP() << whyNot;
      usedOn_ = "[swap]";
      return;
    }
    runToolOrThrow("mkfs.ext2", partition_, {"-q", "-F", partition_.string()});
    mounted_ = MountedFileSystem::mount(partition_, dir_ / "mnt", whyNot);
    if (!mounted_) GTEST_SKIP() << whyNot;
    usedOn_ = fs::canonical(mounted_->mountPoint()).string();
  }

  std::string warning(const fs::path& drivePath) const {
    return "kavrex: " + drivePath.string() + ": warning: " + partition_.string() + " is mounted on " +
           usedOn_ + "\n";
  }

  fs::path partition_;
  std::string usedOn_;  // as the warning names it
  // After loop_: unmounted, or swapped off, before the device is detached.
  std::optional<MountedFileSystem> mounted_;
  std::optional<ActiveSwap> swap_;
};

// The image file itself, which the loop device reads: the same warning,
// before the question (no answer is given, so nothing is written).
TEST_P(PartitionInUse, AnImageBackingALoopDeviceWarnsOfItsMountsBeforeTheFirstQuestion) {
  const std::vector<std::uint8_t> before = mbr();
  for (const fs::path& drive : {image_->path(), loop_->path()}) {
    const KavrexResult result = runKavrex({"--hdd", drive.string(), "V1", "inst"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.err, warning(drive) + "kavrex: no answer to \"sure\" (end of input): nothing written\n")
        << drive;
    EXPECT_NE(result.out.find(" sure "), std::string::npos) << result.out;
  }
  EXPECT_TRUE(mbr() == before);
}

// A backup whose MBR re-types the mounted partition, or moves the swap
// area: refused with it named, nothing written. The same backup as made:
// the warning, and the restore goes on.
TEST_P(PartitionInUse, ARestoreThatWouldChangeThePartitionIsRefused) {
  const fs::path made = dir_ / "disk.bak";
  const KavrexResult tofile = runKavrex({"--hdd", loop_->path().string(), "tofile", made.string()}, "y\n");
  ASSERT_EQ(tofile.exitCode, 0) << tofile.out << tofile.err;
  std::vector<std::uint8_t> bytes = readFile(made);
  GetParam().changeEntry(bytes);
  const fs::path changed = dir_ / "changed.bak";
  writeFile(changed, bytes);
  const std::vector<std::uint8_t> before = image_->readSectors(0, 64);

  const KavrexResult refused =
      runKavrex({"--hdd", loop_->path().string(), "tohdd", changed.string()}, "y\ny\ny\ny\n");
  ASSERT_FALSE(refused.timedOut);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, warning(loop_->path()));
  EXPECT_NE(refused.out.find(" E:" + partition_.string() + " is mounted on " + usedOn_ +
                             ": the restore would change its start, size or type \n"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(refused.out.find(" restore MBR ? "), std::string::npos) << "refused before the questions";
  EXPECT_TRUE(image_->readSectors(0, 64) == before);

  const KavrexResult restored =
      runKavrex({"--hdd", loop_->path().string(), "tohdd", made.string()}, "y\ny\ny\ny\n");
  EXPECT_EQ(restored.exitCode, 0) << restored.out << restored.err;
  EXPECT_EQ(restored.err.rfind(warning(loop_->path()), 0), 0U) << restored.err;
  EXPECT_NE(restored.out.find(" restore MBR ? "), std::string::npos) << restored.out;
}

INSTANTIATE_TEST_SUITE_P(LoopDeviceCli, PartitionInUse, ::testing::ValuesIn(kPartitionUses),
                         [](const ::testing::TestParamInfo<PartitionUse>& use) { return use.param.name; });

}  // namespace
}  // namespace kavrex::test

// A host block device as the util-linux tools treat it, end to end: the
// real binary installs V1 onto a loop device over an image in the test's
// folder. A disk that another program holds locked is not written; a disk
// with a mounted partition is written with a warning that names it. Loop
// devices need root: elsewhere these tests say they were skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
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

}  // namespace
}  // namespace kavrex::test

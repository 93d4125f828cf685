// Host block devices: what of a disk is mounted (its partitions as sysfs
// lists them, matched against a mount table in the format of
// /proc/self/mountinfo) or swapped to (/proc/swaps), and the re-read of its
// partition tables through the drive map, on a loop device where the test
// may make one (root). The CLI tests in tests/cli/loop_device_cli_test.cpp
// show the lock and the mount warning end to end.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/chs.hpp"
#include "platform/drives/block_device.hpp"
#include "platform/drives/drive_map.hpp"
#include "tests/support/captured_stream.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/host_tool.hpp"
#include "tests/support/loop_device.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::platform {
namespace {

namespace fs = std::filesystem;

// <root>/dev/block/7:0 with the partitions 7:1 and 7:2, and a folder that
// is no partition (sysfs has several).
fs::path fakeSysfs(const test::TempDir& dir) {
  const fs::path disk = dir / "sys" / "dev" / "block" / "7:0";
  for (const std::string name : {"loop0p1", "loop0p2"}) {
    fs::create_directories(disk / name);
    std::ofstream(disk / name / "partition") << name.back() << "\n";
    std::ofstream(disk / name / "dev") << "7:" << name.back() << "\n";
  }
  fs::create_directories(disk / "queue");
  std::ofstream(disk / "queue" / "dev") << "7:9\n";
  return dir / "sys";
}

TEST(BlockDevice, MountsOfTheDiskAndItsPartitionsAreFoundByDeviceNumber) {
  test::TempDir dir;
  const fs::path table = dir / "mountinfo";
  std::ofstream(table)
      << "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
         "40 22 7:1 / /mnt/my\\040disk rw,relatime shared:20 master:3 - vfat /dev/loop0p1 rw\n"
         "41 22 7:0 / /media/whole rw - ext2 /dev/loop0 rw\n"
         "42 22 7:9 / /media/queue rw - ext2 /dev/loop9 rw\n"
         "43 22 0:27 / /proc rw,nosuid - proc proc rw\n"
         "44 22 7:2 /sub /srv rw - xfs /dev/loop0p2 rw\n"
         "garbage\n";
  const std::vector<Mount> mounts = mountsOnDisk(makedev(7, 0), fakeSysfs(dir), table);
  EXPECT_EQ(mounts, (std::vector<Mount>{{"/dev/loop0p1", "/mnt/my disk"},
                                        {"/dev/loop0", "/media/whole"},
                                        {"/dev/loop0p2", "/srv"}}));
  EXPECT_TRUE(mountsOnDisk(makedev(8, 0), fakeSysfs(dir), table).empty());
}

// The loop devices of an image are those whose backing file is the image,
// by device and inode, whatever path names it; a loop device with nothing
// bound (no backing_file), one over another file, one whose file is gone
// and a disk that is no loop device are none of them.
TEST(BlockDevice, TheLoopDevicesOfAnImageAreThoseItBacks) {
  test::TempDir dir;
  const test::DiskImage image(dir / "disk.img", 8);
  const test::DiskImage other(dir / "other.img", 8);
  fs::create_hard_link(image.path(), dir / "link.img");
  const fs::path block = dir / "sys" / "block";
  const auto loop = [&](const std::string& name, const std::string& number,
                        std::optional<std::string> backing) {
    fs::create_directories(block / name / "loop");
    std::ofstream(block / name / "dev") << number << "\n";
    if (backing) std::ofstream(block / name / "loop" / "backing_file") << *backing << "\n";
  };
  loop("loop0", "7:0", std::nullopt);
  loop("loop1", "7:1", image.path().string());
  loop("loop2", "7:2", other.path().string());
  loop("loop3", "7:3", (dir / "link.img").string());
  loop("loop4", "7:4", (dir / "gone.img").string() + " (deleted)");
  fs::create_directories(block / "vda");
  std::ofstream(block / "vda" / "dev") << "254:0\n";

  struct stat status {};
  ASSERT_EQ(::stat(image.path().c_str(), &status), 0);
  std::vector<dev_t> loops = loopDevicesBacking(status.st_dev, status.st_ino, dir / "sys");
  std::sort(loops.begin(), loops.end());
  EXPECT_EQ(loops, (std::vector<dev_t>{makedev(7, 1), makedev(7, 3)}));
}

constexpr std::uint64_t kDiskSectors = 16384;  // 8 MiB

DriveConfig oneDisk(const fs::path& path) {
  DriveConfig config;
  config.hardDisks = {DriveSpec{path.string(), std::nullopt, false, {}}};
  return config;
}

TEST(BlockDevice, AnImageHasNoTablesForTheKernelToReread) {
  test::TempDir dir;
  const test::DiskImage image(dir / "disk.img", kDiskSectors);
  test::CapturedStream err;
  DriveMap map(oneDisk(image.path()), err.file());
  EXPECT_EQ(map.rereadPartitionTables(0x80), TableReread::notADisk);
  EXPECT_EQ(map.rereadPartitionTables(0x81), TableReread::notADisk);
  EXPECT_EQ(err.text(), "");
}

// A loop device over an sfdisk image with one partition, and the MBR of an
// image with two, to write over it.
class LoopDeviceReread : public ::testing::Test {
 protected:
  void SetUp() override {
    image_.emplace(dir_ / "disk.img", kDiskSectors);
    test::partitionWithSfdisk(image_->path(), "label: dos\n2048,8192,83\n");
    const test::DiskImage two(dir_ / "two.img", kDiskSectors);
    test::partitionWithSfdisk(two.path(), "label: dos\n2048,8192,83\n10240,,83\n");
    twoPartitions_ = two.readSector(0);
    std::string whyNot;
    loop_ = test::LoopDevice::attach(image_->path(), whyNot);
    if (!loop_) GTEST_SKIP() << whyNot;
  }

  fs::path sysfsPartition(int number) const {
    const std::string name = loop_->path().filename().string();
    return fs::path("/sys/block") / name / (name + "p" + std::to_string(number));
  }

  test::TempDir dir_;
  std::optional<test::DiskImage> image_;
  std::vector<std::uint8_t> twoPartitions_;
  std::optional<test::LoopDevice> loop_;
};

TEST_F(LoopDeviceReread, AfterANewTableTheKernelKnowsItsPartitions) {
  test::CapturedStream err;
  DriveMap map(oneDisk(loop_->path()), err.file());
  ASSERT_TRUE(map.write(0x80, 0, 1, twoPartitions_).ok());
  EXPECT_EQ(map.rereadPartitionTables(0x80), TableReread::done);
  EXPECT_EQ(err.text(), "");
  if (!loop_->kernelReadsTables()) {
    GTEST_SKIP() << "this kernel reads no DOS partition tables, so it cannot show the new one";
  }
  EXPECT_TRUE(fs::exists(sysfsPartition(2))) << "the second partition is known";
}

TEST_F(LoopDeviceReread, WithAPartitionMountedTheDiskIsBusyAndTheMessageSaysSo) {
  const fs::path partition = loop_->partition(1);
  test::runToolOrThrow("mkfs.ext2", partition, {"-q", "-F", partition.string()});
  std::string whyNot;
  const auto mounted = test::MountedFileSystem::mount(partition, dir_ / "mnt", whyNot);
  if (!mounted) GTEST_SKIP() << whyNot;

  test::CapturedStream err;
  DriveMap map(oneDisk(loop_->path()), err.file());
  ASSERT_TRUE(map.write(0x80, 0, 1, twoPartitions_).ok());
  EXPECT_EQ(map.rereadPartitionTables(0x80), TableReread::busy);
  const std::string prefix = "kavrex: " + loop_->path().string() + ": ";
  EXPECT_EQ(err.text(),
            prefix + "warning: " + partition.string() + " is mounted on " +
                fs::canonical(mounted->mountPoint()).string() + "\n" + prefix +
                "the disk is busy, so the kernel keeps using the old partition tables until the "
                "next reboot\n");
  EXPECT_TRUE(fs::exists(sysfsPartition(1))) << "the mounted partition stays";
  EXPECT_FALSE(fs::exists(sysfsPartition(2)));
}

// A loop device over an sfdisk image of two partitions.
class LoopDeviceSwap : public ::testing::Test {
 protected:
  void SetUp() override {
    image_.emplace(dir_ / "disk.img", kDiskSectors);
    test::partitionWithSfdisk(image_->path(), "label: dos\n2048,8192,83\n10240,,82\n");
    std::string whyNot;
    loop_ = test::LoopDevice::attach(image_->path(), whyNot);
    if (!loop_) GTEST_SKIP() << whyNot;
  }

  dev_t disk() const {
    struct stat status {};
    EXPECT_EQ(::stat(loop_->path().c_str(), &status), 0);
    return status.st_rdev;
  }

  test::TempDir dir_;
  std::optional<test::DiskImage> image_;
  std::optional<test::LoopDevice> loop_;
};

// The kernel's own table: the swap area is the partition's, where it lies.
TEST_F(LoopDeviceSwap, ASwapAreaInUseIsAMountOnSwap) {
  const fs::path partition = loop_->partition(2);
  std::string whyNot;
  const auto swap = test::ActiveSwap::activate(partition, whyNot);
  if (!swap) GTEST_SKIP() << whyNot;
  EXPECT_EQ(mountsOnDisk(disk()), (std::vector<Mount>{{partition.string(), "[swap]", 10240, 6144}}));
}

// A table in the kernel's layout, where swapon may not be run: the header
// and a node that is no block device are none of the disk's.
TEST_F(LoopDeviceSwap, TheSwapTableGivesTheAreasOnTheDisksDevices) {
  const fs::path partition = loop_->partition(1);
  const fs::path table = dir_ / "swaps";
  std::ofstream(table) << "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
                       << "/dev/null                               partition\t4\t\t0\t\t-4\n"
                       << partition.string() << "                            partition\t4092\t\t0\t\t-2\n";
  EXPECT_EQ(mountsOnDisk(disk(), "/sys", "/proc/self/mountinfo", table),
            (std::vector<Mount>{{partition.string(), "[swap]", 2048, 8192}}));
}

}  // namespace
}  // namespace kavrex::platform

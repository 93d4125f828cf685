// What of a disk is mounted: its partitions as sysfs lists them, matched
// against a mount table in the format of /proc/self/mountinfo. The loop
// device tests (tests/cli/host_disk_cli_test.cpp) show the same on the
// host's own tables.

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/block_device.hpp"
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

}  // namespace
}  // namespace kavrex::platform

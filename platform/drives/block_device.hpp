#pragma once
// Host block devices as the util-linux tools treat them: what of a disk is
// mounted or swapped to (worth a warning before it is written), and a
// re-read of its
// partition tables after a write changed them, so that the kernel's idea of
// the partitions follows the disk.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kavrex::platform {

// A mount, or an active swap area, which the kernel writes as it pleases
// just the same.
struct Mount {
  std::string source;      // as the mount table names it: "/dev/sdb1"
  std::string mountPoint;  // "[swap]" for a swap area
  // Where the mounted partition lies on the disk, as the kernel has it
  // (sysfs "start" and "size", 512-byte sectors); both 0 for a mount of the
  // whole disk.
  std::uint64_t startSector = 0;
  std::uint64_t sectors = 0;
  friend bool operator==(const Mount&, const Mount&) = default;
};

// The mounts of the disk and of its partitions. The partitions are the
// entries of <sysfsRoot>/dev/block/<major>:<minor> that have a "partition"
// file; a mount is theirs when the mount table (the format of
// /proc/self/mountinfo) gives their device number, or a source that is
// their device node (btrfs shows a number of its own). A swap area is
// theirs when the swap table (the format of /proc/swaps) gives their device
// node; it follows the mounts, on "[swap]".
std::vector<Mount> mountsOnDisk(dev_t disk, const std::filesystem::path& sysfsRoot = "/sys",
                                const std::filesystem::path& mountTable = "/proc/self/mountinfo",
                                const std::filesystem::path& swapTable = "/proc/swaps");

// The loop devices whose backing file is the file (device, inode): the
// entries of <sysfsRoot>/block/*/loop/backing_file that name it. What is
// mounted from them is mounted from the file.
std::vector<dev_t> loopDevicesBacking(dev_t device, ino_t inode,
                                      const std::filesystem::path& sysfsRoot = "/sys");

enum class RereadResult { done, busy, failed };

// Asks the kernel to read the partition tables of the open disk again
// (BLKRRPART). busy: a partition is in use, and the kernel keeps the old
// ones. failed leaves errno.
RereadResult rereadPartitionTables(int fd);

}  // namespace kavrex::platform

#pragma once
// A restore must not move, resize or re-type a partition that is mounted
// or swapped to: the running system would go on writing the file system,
// or its swap pages, where the table no longer puts it. Boot code and
// unchanged tables may be written under a running system as a matter of
// course; only such a change is refused.

#include <span>
#include <vector>

#include "common/sector_record.hpp"
#include "platform/drives/block_device.hpp"

namespace kavrex::tool {

// The mounts (partitions of the disk, as the kernel places them) whose
// entry the file's tables would change: the disk's table that holds the
// partition's entry now is in the file, and the file's version of it has no
// entry of the same start, size and type. A mount the disk's tables do not
// show, or whose table the file does not hold, is left alone.
std::vector<platform::Mount> mountsTheRestoreChanges(std::span<const platform::Mount> mounts,
                                                     std::span<const SectorRecordBytes> diskTables,
                                                     std::span<const SectorRecordBytes> fileRecords);

}  // namespace kavrex::tool

/*
 * Finds the mounted partitions whose table entry a restore would alter. Each mount is matched by
 * start and size against the entries of the disk's present tables. The table that holds it is then
 * looked up by LBA among the file's records, and that copy is searched for the same entry. Entry
 * starts are made absolute first, so those of extended tables compare directly with a mount's
 * start.
 */
#include "tool/records/mounted_partitions.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/partition_entry.hpp"

namespace kavrex::tool {
namespace {

struct PlacedEntry {
  std::uint64_t start = 0;  // on the disk
  std::uint64_t sectors = 0;
  std::uint8_t type = 0;
};

std::vector<PlacedEntry> partitionsOf(std::span<const std::uint8_t> table) {
  std::vector<PlacedEntry> entries;
  const bool extended = isExtendedTableKind(recordKind(table));
  for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
    const PartitionEntry entry = loadPartitionEntry(recordData(table), i);
    // In an extended table a link to the next table is no partition and is left out. In the MBR
    // the extended partition itself stays in the list.
    if (entry.type == kPartitionTypeEmpty || (extended && isExtendedPartitionType(entry.type))) {
      continue;
    }
    // An entry's start is added to the LBA of its own table: 63 in a table at LBA 2048 gives 2111.
    // The sum is made in 64 bits so that it cannot wrap.
    entries.push_back(PlacedEntry{std::uint64_t{recordLba(table)} + entry.startLba,
                                  entry.sizeSectors, entry.type});
  }
  return entries;
}

// The pointer leads into the caller's records and is good only as long as they are.
const SectorRecordBytes* tableAt(std::span<const SectorRecordBytes> records, std::uint32_t lba) {
  const auto found = std::find_if(records.begin(), records.end(), [lba](const SectorRecordBytes& r) {
    return isPartitionTableKind(recordKind(r)) && recordLba(r) == lba;
  });
  return found == records.end() ? nullptr : &*found;
}

// The slot does not count: the same entries in another order are no change.
bool holdsEntry(std::span<const std::uint8_t> table, const PlacedEntry& wanted) {
  const std::vector<PlacedEntry> entries = partitionsOf(table);
  return std::any_of(entries.begin(), entries.end(), [&](const PlacedEntry& e) {
    return e.start == wanted.start && e.sectors == wanted.sectors && e.type == wanted.type;
  });
}

bool restoreChanges(const platform::Mount& mount, std::span<const SectorRecordBytes> diskTables,
                    std::span<const SectorRecordBytes> fileRecords) {
  if (mount.sectors == 0) return false;  // the whole disk: no entry of a table
  for (const SectorRecordBytes& table : diskTables) {
    for (const PlacedEntry& entry : partitionsOf(table)) {
      if (entry.start != mount.startSector || entry.sectors != mount.sectors) continue;
      const SectorRecordBytes* restored = tableAt(fileRecords, recordLba(table));
      return restored != nullptr && !holdsEntry(*restored, entry);
    }
  }
  return false;
}

}  // namespace

std::vector<platform::Mount> mountsTheRestoreChanges(std::span<const platform::Mount> mounts,
                                                     std::span<const SectorRecordBytes> diskTables,
                                                     std::span<const SectorRecordBytes> fileRecords) {
  std::vector<platform::Mount> changed;
  for (const platform::Mount& mount : mounts) {
    if (restoreChanges(mount, diskTables, fileRecords)) changed.push_back(mount);
  }
  return changed;
}

}  // namespace kavrex::tool

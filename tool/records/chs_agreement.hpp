#pragma once
// Whether the C/H/S a partition table records address the sectors its LBAs
// name under a drive's BIOS geometry. The boot blocks address a sector below
// 8 GB by the recorded C/H/S (V1 always, V2 with "int13h extension access"
// at "over 8G"), while Linux tools record C/H/S for 255 heads, which the
// BIOS of a disk under about 4 GB does not report: such an entry is one the
// boot code misses or misreads.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/chs.hpp"
#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"

namespace kavrex::tool {

// The heads and sectors per track a BIOS addresses by (08h's last head + 1).
struct ChsGeometry {
  std::uint32_t heads = 0;
  std::uint32_t sectorsPerTrack = 0;
};

// The C/H/S that addresses `lba` under the geometry; none when the sector
// lies beyond cylinder 1023, out of C/H/S reach.
std::optional<Chs> chsOfLba(std::uint32_t lba, const ChsGeometry& geometry);

// Whether a recorded C/H/S addresses `lba`. A recorded cylinder of 1023 for
// a sector at or beyond cylinder 1023 is the usual marker of a sector out of
// reach and counts as agreeing.
bool chsAddresses(const Chs& recorded, std::uint32_t lba, const ChsGeometry& geometry);

// An entry whose start or end C/H/S does not address its first or last
// sector.
struct DisagreeingEntry {
  bool inMbr = true;
  std::uint32_t tableLba = 0;  // the table's own sector
  int number = 0;              // 1-4 in its table
  PartitionEntry entry;
  std::uint32_t firstLba = 0;  // absolute
  std::uint32_t lastLba = 0;
  bool startAgrees = false;
  bool endAgrees = false;
};

// The used entries of a scan's tables (the MBR first, then the extended
// tables in the order of the walk; a protective MBR's entry of type EEh left
// out) whose C/H/S disagree with their LBAs. A partition in an extended
// table counts from the table's sector, a link from the start of the MBR's
// extended entry whose chain holds the table.
std::vector<DisagreeingEntry> disagreeingEntries(std::span<const SectorRecordBytes> tables,
                                                 const ChsGeometry& geometry);

}  // namespace kavrex::tool

#pragma once
// The partition-table records a display works from, in list order: the MBR,
// then the extended tables. A backup file fills the list with its
// partition-table records; on a disk the V2 block's partition scan does.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/sector_record.hpp"
#include "tool/context.hpp"
#include "tool/disk.hpp"

namespace kavrex::tool {

using RecordList = std::vector<SectorRecordBytes>;

// What the scan's list holds when the tool calls it; a display never shows
// more records than that.
inline constexpr std::size_t kRecordListSlots = 26;

// Sector numbers and counts are shown as signed 32-bit values, as "%ld".
inline long shownSectors(std::uint32_t sectors) { return static_cast<std::int32_t>(sectors); }
inline long shownMegabytes(std::uint32_t sectors) {
  return megabytes(static_cast<std::int32_t>(sectors));
}

// A hard disk's partition tables as the V2 block's scan found them.
struct ScannedTables {
  RecordList records;     // the MBR first; at most kRecordListSlots
  bool cutShort = false;  // the scan's slot limit refused a further table
};

// Runs the V2 block's partition scan of the hard disk (80h..). A disk whose
// MBR cannot be read yields nothing after " HDD#n cannot read the MBR. ", so
// that no empty table stands for a disk that is not there; a scan that did
// not come back yields nothing after the segment's own report.
std::optional<ScannedTables> scanPartitionTables(Context& ctx, std::uint8_t drive);

// The line after a list the scan cut short: tables are missing from it.
void printTablesCutShort(std::FILE* out, std::uint8_t drive, std::size_t shownTables);

}  // namespace kavrex::tool

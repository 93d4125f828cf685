#pragma once
// The partition-table records a display works from, in list order: the MBR,
// then the extended tables. A backup file fills the list with its
// partition-table records; on a disk the V2 block's partition scan does.

#include <cstddef>
#include <vector>

#include "common/sector_record.hpp"

namespace kavrex::tool {

using RecordList = std::vector<SectorRecordBytes>;

// What the scan's list holds when the tool calls it, as at boot; a display
// never shows more records than that, and a backup never keeps more tables.
inline constexpr std::size_t kRecordListSlots = 100;

}  // namespace kavrex::tool

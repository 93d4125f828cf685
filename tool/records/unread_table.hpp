#pragma once
// Which extended table a drive links to that its scan could not read. The
// scan drops such a table without a trace: its slot is reused by the next
// table read. A list that is to stand for the whole drive (a backup) must
// find out, so the walk is retraced here over the records the scan left.

#include <cstdint>
#include <optional>
#include <span>

#include "common/chs.hpp"
#include "common/sector_record.hpp"

namespace kavrex::tool {

// A link's target as the scan addresses it: the link's start C/H/S and the
// absolute LBA.
struct TableAddress {
  Chs chs;
  std::uint32_t lba = 0;
  friend bool operator==(const TableAddress&, const TableAddress&) = default;
};

// The first type-05h link, in the scan's depth-first order, whose table is
// not the next record of the list. Links the slot limit refused (the list
// holds `slotLimit` records by then) are no read failure and are not
// reported. `records` starts with the MBR.
std::optional<TableAddress> firstUnreadTable(std::span<const SectorRecordBytes> records,
                                             std::size_t slotLimit);

}  // namespace kavrex::tool

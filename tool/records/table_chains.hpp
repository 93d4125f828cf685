#pragma once
// What a drive's list of partition tables leaves out. The scan drops a table
// it cannot read without a trace (its slot is reused by the next table read)
// and follows a chain that links back into itself until its slot limit, so
// a list that is to stand for the whole drive (a display, a backup) must
// find out: the walk is retraced here over the records the scan left.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

// A link back to a table on its own chain: from `firstRepeat` on, the list
// holds that chain over again until the slot limit.
struct TableLoop {
  TableAddress target;
  std::size_t firstRepeat = 0;
};

struct TableChains {
  // Type-05h links whose table is not in the list, in the scan's
  // depth-first order. Links the slot limit refused are no read failure and
  // are not among them.
  std::vector<TableAddress> unread;
  // The first link back to a table of its own chain; the walk ends there.
  std::optional<TableLoop> loop;

  // How many records of the list are distinct tables: all but a loop's
  // repeats.
  std::size_t distinctTables(std::size_t listed) const {
    return loop ? loop->firstRepeat : listed;
  }
};

// Retraces the scan over `records` (the MBR first) as filled under a limit
// of `slotLimit` slots.
TableChains traceTableChains(std::span<const SectorRecordBytes> records, std::size_t slotLimit);

}  // namespace kavrex::tool

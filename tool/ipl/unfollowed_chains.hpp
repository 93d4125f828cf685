#pragma once
// The extended partitions the boot menu's scan does not follow (types 0Fh
// and 85h), walked for a backup: a restore must be able to give their
// tables back, so tofile keeps them as extended-table records (kind 05h)
// beside the ones the scan read.

#include <cstddef>
#include <vector>

#include "tool/ipl/ipl_segment.hpp"
#include "tool/records/record_list.hpp"
#include "tool/records/table_chains.hpp"

namespace kavrex::tool {

struct UnfollowedChains {
  // The tables in walk order, with the headers the scan gives an extended
  // table: the pointing entry's C/H/S and size, the drive, kind 05h and the
  // absolute LBA.
  RecordList records;
  // Links whose table could not be read.
  std::vector<TableAddress> unread;
  // Links back to a table of their own chain; the chain ends there.
  std::vector<TableAddress> loops;
  // A further table would have passed `room`.
  bool cutShort = false;
};

// Walks the chain of each type-0Fh and 85h entry of the drive's MBR (the
// record `mbr`), in entry order, as the scan walks type-05h chains: a table's
// entries in order, each link's chain to its end before the next entry,
// links inside a chain counted from the MBR entry that starts it. Inside
// these chains a link of any of the three extended types is followed. At
// most `room` tables are read; the sectors are read through the V2 block's
// sector entry, by LBA where the drive has the extensions.
UnfollowedChains walkUnfollowedChains(IplSegment& segment, const SectorRecordBytes& mbr,
                                      std::size_t room);

}  // namespace kavrex::tool

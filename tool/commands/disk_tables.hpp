#pragma once
// A hard disk's partition tables as view and dump show them: the V2 block's
// partition scan of the disk, and the lines after a list that is not the
// whole disk.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "tool/cli/context.hpp"
#include "tool/records/record_list.hpp"
#include "tool/records/table_chains.hpp"

namespace kavrex::tool {

// A hard disk's partition tables as the V2 block's scan found them.
struct ScannedTables {
  RecordList records;     // the MBR first; at most kRecordListSlots
  bool cutShort = false;  // the scan's slot limit refused a further table
  TableChains chains;     // the tables the scan could not read, a loop

  // The records a display shows: a loop's repeats are left off.
  std::span<const SectorRecordBytes> shown() const {
    return std::span(records).first(chains.distinctTables(records.size()));
  }
};

// Runs the V2 block's partition scan of the hard disk (80h..). A disk whose
// MBR cannot be read yields nothing after " HDD#n cannot read the MBR. ", so
// that no empty table stands for a disk that is not there; a scan that did
// not come back yields nothing after the segment's own report.
std::optional<ScannedTables> scanPartitionTables(Context& ctx, std::uint8_t drive);

// The line for a table a type-05h link leads to that the scan could not
// read (a read error, a link past the end of the disk).
void printUnreadTable(std::FILE* out, std::uint8_t drive, const TableAddress& table);

// The lines after a displayed list that is not the whole disk: one for each
// table that could not be read, then the loop or the cut by the slot limit.
void printListGaps(std::FILE* out, std::uint8_t drive, const ScannedTables& tables);

}  // namespace kavrex::tool

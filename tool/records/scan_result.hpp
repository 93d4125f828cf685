#pragma once
// What the V2 block's partition scan of one hard disk gives the tool, in one
// value: the records of its list and the marks it left in its own variables.

#include <span>

#include "tool/records/record_list.hpp"
#include "tool/records/table_chains.hpp"

namespace kavrex::tool {

struct DriveScan {
  // The MBR first, then the extended tables in the order of the walk, up to
  // the first slot of kind 0; at most kRecordListSlots.
  RecordList records;
  // The entry came back. When it did not, there are no records and the
  // segment has said why.
  bool returned = false;
  // ScanDriveNo FFh: the MBR could not be read. The first record is then the
  // header the scan wrote over an empty sector, not a table of the disk.
  bool mbrUnreadable = false;
  // ScanOverflow: the slot limit refused a further table.
  bool cutShort = false;
  // What the list leaves out of the disk: linked tables the scan could not
  // read, a chain that loops.
  TableChains chains;

  // The records a display shows: a loop's repeats are left off.
  std::span<const SectorRecordBytes> shown() const {
    return std::span(records).first(chains.distinctTables(records.size()));
  }
};

}  // namespace kavrex::tool

#pragma once
// What view and dump show of a hard disk or a file: the one MBR of their V1
// forms, a hard disk's partition tables as the V2 block's partition scan
// finds them, and the lines after a list that is not the whole disk.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "tool/records/scan_result.hpp"
#include "tool/run/context.hpp"
#include "tool/run/result.hpp"

namespace kavrex::tool {

// The one MBR of the V1 forms into the sector buffer: the file argument's
// first 512 bytes, or the MBR of settings.drive. `fileHeading` (with the
// file name) is printed before the file is read, `driveHeading` (with the
// drive's label) once the MBR is read; a failure has printed its message.
Result loadShownMbr(Context& ctx, const char* fileHeading, const char* driveHeading);

// Runs the V2 block's partition scan of the hard disk (80h..). A disk whose
// MBR cannot be read yields nothing after " HDD#n cannot read the MBR. ", so
// that no empty table stands for a disk that is not there; a scan that did
// not come back yields nothing after the segment's own report. The scan's
// chains are retraced, so that the value says what the list leaves out.
std::optional<DriveScan> scanPartitionTables(Context& ctx, std::uint8_t drive);

// Every partition table of the hard disk, as a backup keeps them: the
// scan's list (a loop's repeats left off), then the tables of the type-0Fh
// and 85h chains that the scan does not follow, all of them kind 05h after
// the MBR, at most kRecordListSlots in all. Nothing after the message of
// scanPartitionTables.
struct AllTables {
  RecordList records;
  std::vector<TableAddress> unread;  // linked tables that could not be read
  std::vector<TableAddress> loops;   // links back into their own chain
  bool cutShort = false;             // more tables than kRecordListSlots
};
std::optional<AllTables> readAllTables(Context& ctx, std::uint8_t drive);

// The line for a table a link leads to that could not be read (a read
// error, a link past the end of the disk).
void printUnreadTable(std::FILE* out, std::uint8_t drive, const TableAddress& table);

// The line for a chain that links back to a table of its own: the tables
// after it are the same ones over again.
void printTableLoop(std::FILE* out, std::uint8_t drive, const TableAddress& target);

// The lines after a displayed list that is not the whole disk: one for each
// table that could not be read, then the loop or the cut by the slot limit.
void printListGaps(std::FILE* out, std::uint8_t drive, const DriveScan& tables);

}  // namespace kavrex::tool

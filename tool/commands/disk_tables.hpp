#pragma once
// What view and dump show of a hard disk or a file: the one MBR of their V1
// forms, a hard disk's partition tables as the V2 block's partition scan
// finds them, and the line after a list the scan cut short.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "tool/cli/context.hpp"
#include "tool/records/scan_result.hpp"

namespace kavrex::tool {

// The one MBR of the V1 forms into the sector buffer: the file argument's
// first 512 bytes, or the MBR of settings.drive. `fileHeading` (with the
// file name) is printed before the file is read, `driveHeading` (with the
// drive's label) once the MBR is read; a failure has printed its message.
Result loadShownMbr(Context& ctx, const char* fileHeading, const char* driveHeading);

// Runs the V2 block's partition scan of the hard disk (80h..). A disk whose
// MBR cannot be read yields nothing after " HDD#n cannot read the MBR. ", so
// that no empty table stands for a disk that is not there; a scan that did
// not come back yields nothing after the segment's own report.
std::optional<DriveScan> scanPartitionTables(Context& ctx, std::uint8_t drive);

// The line after a list the scan cut short: tables are missing from it.
void printTablesCutShort(std::FILE* out, std::uint8_t drive, std::size_t shownTables);

}  // namespace kavrex::tool

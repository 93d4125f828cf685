#pragma once
// A hard disk's partition tables as view and dump show them: the V2 block's
// partition scan of the disk, and the line after a list it cut short.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "tool/cli/context.hpp"
#include "tool/records/scan_result.hpp"

namespace kavrex::tool {

// Runs the V2 block's partition scan of the hard disk (80h..). A disk whose
// MBR cannot be read yields nothing after " HDD#n cannot read the MBR. ", so
// that no empty table stands for a disk that is not there; a scan that did
// not come back yields nothing after the segment's own report.
std::optional<DriveScan> scanPartitionTables(Context& ctx, std::uint8_t drive);

// The line after a list the scan cut short: tables are missing from it.
void printTablesCutShort(std::FILE* out, std::uint8_t drive, std::size_t shownTables);

}  // namespace kavrex::tool

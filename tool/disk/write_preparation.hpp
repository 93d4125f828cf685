#pragma once
// The look a writing command takes at its drive before it asks anything:
// another program's lock, a path that no longer leads to the file read and
// the warning of mounted partitions come before the first question, not
// after the last. A run that nobody answers at a terminal keeps the locks
// from here to its last write, so nothing can change the disk between what
// it read and what it writes; an interactive run lets them go while the
// user thinks, and its writes still check each sector against what was read
// (platform/drives/drive_map.hpp).

#include <cstdint>
#include <span>

#include "common/sector_record.hpp"
#include "tool/run/context.hpp"
#include "tool/run/result.hpp"

namespace kavrex::tool {

// Fails (1) when the drive cannot be written; the drive map has said why.
Result prepareToWrite(Context& ctx, std::uint8_t drive);

// After the last question, before the first write of a job of several
// sectors (an install, a restore): each sector the records address that
// this run has read must still hold what it read. One that another program
// changed while the questions waited stops the job before any of it is
// written (and before a bu= copy is made), not half-way; the drive map
// says which sector. Fails (1) then.
Result unchangedSinceRead(DiskAccess& access, std::uint8_t drive,
                          std::span<const SectorRecordBytes> records);

}  // namespace kavrex::tool

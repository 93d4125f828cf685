#pragma once
// The geometry check of a hard disk's tables: the entries whose recorded
// start or end C/H/S does not address the sector their LBA names under the
// drive's BIOS geometry, and one line on what that means for the boot
// blocks. view prints it after a disk's table, inst before its final
// question. A disk whose entries all agree gets no line at all.

#include <cstdint>
#include <span>

#include "tool/records/record_list.hpp"
#include "tool/run/context.hpp"

namespace kavrex::tool {

// Whom the check speaks for: view for both blocks; an install for the block
// it writes. V1 shows and starts the MBR's entries only, so its check looks
// at the MBR alone.
enum class CheckedFor { view, v1, v2 };

// Asks the BIOS for the drive's geometry (a failure prints its message and
// no check) and prints the check of `tables` (the MBR first). True when it
// named entries.
bool printGeometryCheck(DiskAccess& access, std::uint8_t drive, std::span<const SectorRecordBytes> tables,
                        CheckedFor checkedFor);

// The same for the MBR alone, as a V1 install or the one-sector view holds
// it (512 bytes).
bool printMbrGeometryCheck(DiskAccess& access, std::uint8_t drive, std::span<const std::uint8_t> mbr,
                           CheckedFor checkedFor);

}  // namespace kavrex::tool

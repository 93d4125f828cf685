#pragma once
// The pieces the V1 and V2 installs share: the diskette dialogue, and the
// checks that keep an install from destroying what it does not own. A hard
// disk's sector 1 must hold a partition table (not a file system made on the
// whole disk, not blank), and a GPT keeps its header and entries in the
// sectors behind it.

#include <cstdint>

#include "tool/run/context.hpp"

namespace kavrex::tool {

// "\n Caution: DATA LOST in FLOPY DISK(A:) \n\n" and " install <type> IPL to
// FD(A:) \n": what the diskette installs say before their target line and
// " sure ".
void announceFloppyInstall(DiskAccess& access, const char* iplType);

// Looks at the MBR in the sector buffer: true, with the reason printed, when
// it is no partition table at all (a FAT, exFAT or NTFS boot sector, or no
// 55h AAh).
bool refuseWithoutPartitionTable(DiskAccess& access, std::uint8_t drive);

// True when the disk has a GPT: an MBR entry (in the sector buffer) of type
// EEh, or "EFI PART" at the start of sector 2. A sector 2 that cannot be
// read counts as no GPT header and is not reported: the probe is silent.
bool diskHasGpt(DiskAccess& access, std::uint8_t drive);

}  // namespace kavrex::tool

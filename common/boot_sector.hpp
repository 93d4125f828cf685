#pragma once
// The bytes of a partition's boot sector that a loader patches: the BIOS
// drive number the sector's own code reads its disk by, which a formatted
// hard-disk volume holds as 80h whatever disk it is on. The constants
// marked "nasm" are the boot code's too (cmake/NasmConstants.cmake writes
// them into shared_layout.inc).

#include <cstddef>

namespace kavrex {

// DOS (04h, 06h) and NTFS (07h) boot sectors.
inline constexpr std::size_t kBootSectorDosDriveOffset = 0x24;  // nasm BOOT_DRIVE_OFFSET
// FAT32 (0Bh, 0Ch) boot sectors.
inline constexpr std::size_t kBootSectorFat32DriveOffset = 0x40;  // nasm FAT32_DRIVE_OFFSET

}  // namespace kavrex

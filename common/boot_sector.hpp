#pragma once
// The fields of a partition's boot sector that kavrex reads or patches: the
// BIOS drive number the sector's own code reads its disk by, which a
// formatted hard-disk volume holds as 80h whatever disk it is on, and the
// BPB fields the tool and the fixture boot sector share. The constants
// marked "nasm" are the boot code's too (cmake/NasmConstants.cmake writes
// them into shared_layout.inc).

#include <cstddef>

namespace kavrex {

// BPB fields: bytes per sector, by which the tool tells a FAT volume, and
// the hidden sectors, the volume's own LBA, which the fixture boot sector
// reports and the test image builder stamps.
inline constexpr std::size_t kBootSectorBytesPerSectorOffset = 0x0B;  // nasm BPB_BYTES_PER_SECTOR
inline constexpr std::size_t kBootSectorHiddenSectorsOffset = 0x1C;  // nasm BPB_HIDDEN_SECTORS

// DOS (04h, 06h) and NTFS (07h) boot sectors.
inline constexpr std::size_t kBootSectorDosDriveOffset = 0x24;  // nasm BOOT_DRIVE_OFFSET
// FAT32 (0Bh, 0Ch) boot sectors.
inline constexpr std::size_t kBootSectorFat32DriveOffset = 0x40;  // nasm FAT32_DRIVE_OFFSET

}  // namespace kavrex

#pragma once
// The BIOS disk services (INT 13h) as the boot code calls them and the
// tool's PC answers them: the interrupt, the first hard disk's number, the
// function numbers, the presence test of the extensions and the disk
// address packet of their transfers. The constants marked "nasm" are the
// boot code's too (cmake/NasmConstants.cmake writes them into
// shared_layout.inc).

#include <cstddef>
#include <cstdint>

namespace kavrex {

inline constexpr std::uint8_t kDiskInterrupt = 0x13;  // nasm DISK_INT

// Drive numbers, in DL: hard disks from 80h, diskettes below.
inline constexpr std::uint8_t kFirstHardDisk = 0x80;  // nasm FIRST_HARD_DISK

// Function numbers, in AH.
inline constexpr std::uint8_t kDiskRead = 0x02;  // nasm DISK_READ: AL = count, CH/CL/DH = C/H/S, DL = drive, ES:BX = buffer
inline constexpr std::uint8_t kDiskWrite = 0x03;  // nasm DISK_WRITE
inline constexpr std::uint8_t kDiskParameters = 0x08;  // nasm DISK_PARAMETERS
inline constexpr std::uint8_t kDiskExtensionsCheck = 0x41;  // nasm DISK_EXT_CHECK
inline constexpr std::uint8_t kDiskExtendedRead = 0x42;  // nasm DISK_EXT_READ: DS:SI = packet
inline constexpr std::uint8_t kDiskExtendedWrite = 0x43;  // nasm DISK_EXT_WRITE

// The presence test (41h): BX goes in as 55AAh and comes back as AA55h, and
// CX bit 0 says that the packet functions (42h-44h, 47h, 48h) are there.
inline constexpr std::uint16_t kExtensionsCheckIn = 0x55AA;  // nasm EXT_CHECK_IN
inline constexpr std::uint16_t kExtensionsCheckOut = 0xAA55;  // nasm EXT_CHECK_OUT
inline constexpr std::uint16_t kExtensionsPacketAccess = 0x0001;  // nasm EXT_PACKET_ACCESS

// The disk address packet of 42h/43h: 16 bytes, the size first.
inline constexpr std::size_t kPacketBytes = 0x10;  // nasm DAP_BYTES
inline constexpr std::size_t kPacketSizeOffset = 0;  // nasm DAP_SIZE
inline constexpr std::size_t kPacketCountOffset = 2;  // nasm DAP_COUNT: 16 bits, sectors
inline constexpr std::size_t kPacketBufferOffsetOffset = 4;  // nasm DAP_BUFFER_OFFSET
inline constexpr std::size_t kPacketBufferSegmentOffset = 6;  // nasm DAP_BUFFER_SEGMENT
inline constexpr std::size_t kPacketLbaOffset = 8;  // nasm DAP_LBA: 64 bits
static_assert(kPacketLbaOffset + 8 == kPacketBytes);

}  // namespace kavrex

#pragma once
// The MBR area of a hard disk or of A: moved between the disk and the
// sector buffer, and where the first partition begins on track 0.
//
// Every operation that reaches the disk prints its own failure on the
// console's standard output and returns success, otherwise the BIOS status
// (or -1 for a refused size). The caller decides whether to go on.

#include <cstdint>
#include <span>

#include "tool/disk/chs_run.hpp"
#include "tool/run/context.hpp"
#include "tool/run/result.hpp"

namespace kavrex::tool {

// The most sectors an MBR-area transfer moves. One BIOS run from sector 1
// holds at most 63, and the sector buffer fewer still; the buffer governs. A
// larger count is refused with "bad write sector size" before the disk is
// touched.
inline constexpr std::uint16_t kMbrAreaSectorLimit = kSectorBufferSectors;

// Each transfer below moves `sectors` sectors from 0/0/1 of the drive into or
// out of the start of access.buffer: the MBR alone unless the caller names
// more, such as the sector count a V2 preparation returned (PrepareV2Image).

// Moves the area in one BIOS call on the drive ANDed with 8Fh. Returns
// success, the BIOS status, or -1 when `sectors` exceeds what the call or
// the buffer can take.
Result transferMbrArea(DiskAccess& access, std::uint8_t drive, DiskFunction function,
                       std::uint16_t sectors = 1);

// transferMbrArea for the hard disk (drive ORed with 80h), printing
// " HDD#n read error X " on failure.
Result readMbrArea(DiskAccess& access, std::uint8_t drive, std::uint16_t sectors = 1);

// transferMbrArea write for the hard disk (drive ORed with 80h), printing
// the write error or " HDD#n write Ok. ".
Result writeMbrArea(DiskAccess& access, std::uint8_t drive, std::uint16_t sectors = 1);

// Writes the area to A: (00h). A diskette that reports a media change
// (status 06h) is written once more; the result is printed either way.
Result writeFloppyMbrArea(DiskAccess& access, std::uint16_t sectors = 1);

// Where the first partition of `mbr` (one 512-byte sector) begins on track
// 0. Starting from the given address, every entry of a non-zero type whose
// start C/H/S is lower (cylinder, then head, then sector; equal is not
// lower) becomes the lowest. Returns the lowest address's sector when it lies
// on cylinder 0 head 0, else the given sector.
std::int32_t lowestStartSector(std::span<const std::uint8_t> mbr, std::uint16_t cylinder,
                               std::uint16_t head, std::uint16_t sector);

}  // namespace kavrex::tool

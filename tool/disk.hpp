#pragma once
// The tool's sector layer: the MBR area of a hard disk or of A: moved between
// the disk and the sector buffer, single CHS runs, a drive's geometry, drive
// labels for messages, and the address arithmetic the commands share.
//
// Every operation that reaches the disk prints its own failure on the
// context's standard output and returns 0 for success, otherwise the BIOS
// status (or -1 for a refused size or an unanswered geometry query). The
// caller decides whether to go on.

#include <array>
#include <cstdint>
#include <span>

#include "tool/context.hpp"

namespace kavrex::tool {

// INT 13h function numbers of a sector transfer.
enum class DiskFunction : std::uint8_t { read = 0x02, write = 0x03 };

// The drive's BIOS maximum values (08h), not counts of cylinders or heads.
struct DriveGeometry {
  std::uint16_t lastCylinder = 0;     // 0-1023
  std::uint16_t sectorsPerTrack = 0;  // 1-63
  std::uint16_t lastHead = 0;         // 0-255
  friend bool operator==(const DriveGeometry&, const DriveGeometry&) = default;
};

// "HDD#n" or "FD#n" with the NUL. Returned by value: each call gives the
// caller its own copy, so a message that names two drives of the same kind
// needs no copy of the first label, and no later call changes an earlier one.
struct DriveLabel {
  std::array<char, 6> text{};
  const char* c_str() const { return text.data(); }
};

// The most sectors an MBR-area transfer moves. One BIOS run from sector 1
// holds at most 63, and the sector buffer fewer still; the buffer governs. A
// larger image is refused with "bad write sector size" before the disk is
// touched.
inline constexpr std::uint16_t kMbrAreaSectorLimit = kSectorBufferSectors;

// Moves ctx.image.iplImageSectors sectors from 0/0/1 of the drive (ANDed
// with 8Fh) into or out of ctx.buffer in one BIOS call. Returns 0, the BIOS
// status, or -1 when the count exceeds what the call or the buffer can take.
std::int16_t transferMbrArea(Context& ctx, std::uint8_t drive, DiskFunction function);

// transferMbrArea for the hard disk (drive ORed with 80h), printing
// " HDD#n read error X " on failure.
std::int16_t readMbrArea(Context& ctx, std::uint8_t drive);

// transferMbrArea write for the hard disk (drive ORed with 80h), printing
// the write error or " HDD#n write Ok. ".
std::int16_t writeMbrArea(Context& ctx, std::uint8_t drive);

// Writes the MBR area to A: (00h). A diskette that reports a media change
// (status 06h) is written once more; the result is printed either way.
std::int16_t writeFloppyMbrArea(Context& ctx);

// One BIOS call moving `count` sectors from C/H/S between the drive (ANDed
// with 8Fh) and `buffer` (at least count * 512 bytes). Returns 0 or the BIOS
// status, and prints the failed request with the status in decimal. An
// address the BIOS registers cannot hold (cylinder above 1023, sector above
// 63) or a buffer too small for the count is refused with status 01h (bad
// parameter) before any call: packing would fold such an address onto
// another sector.
std::int16_t transferSectors(Context& ctx, std::uint8_t drive, std::uint16_t cylinder,
                             std::uint8_t head, std::uint8_t sector, std::uint8_t count,
                             std::span<std::uint8_t> buffer, DiskFunction function);

// Asks the BIOS (08h) for the drive's geometry. Returns 0 and fills
// `geometry`, or -1 with a message and leaves `geometry` as it was.
std::int16_t getGeometry(Context& ctx, std::uint8_t drive, DriveGeometry& geometry);

// "HDD#n" with n = (drive AND 7Fh) + 1 for a hard disk (bit 80h set), else
// "FD#n" with n = drive + 1; the digit is the character '0' ORed with n.
DriveLabel driveLabel(std::uint8_t drive);

// Where the first partition of `mbr` (one 512-byte sector) begins on track
// 0. Starting from the given address, every entry of a non-zero type whose
// start C/H/S is lower (cylinder, then head, then sector; equal is not
// lower) becomes the lowest. Returns the lowest address's sector when it lies
// on cylinder 0 head 0, else the given sector.
std::int32_t lowestStartSector(std::span<const std::uint8_t> mbr, std::uint16_t cylinder,
                               std::uint16_t head, std::uint16_t sector);

// The megabyte figure the tool shows for a sector count, in signed 32-bit
// arithmetic with truncating division: sectors / 2048 for 0 .. 2^31 - 1.
constexpr std::int32_t megabytes(std::int32_t sectors) {
  return ((sectors / 1024) * 512) / 1024;
}

}  // namespace kavrex::tool

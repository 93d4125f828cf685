#pragma once
// Single runs of sectors by C/H/S: one BIOS call (02h read, 03h write)
// between a drive and a buffer of the tool.
//
// Every operation that reaches the disk prints its own failure on the
// console's standard output and returns success or the BIOS status. The
// caller decides whether to go on.

#include <cstdint>
#include <span>

#include "platform/bios/bios_disk.hpp"
#include "tool/run/context.hpp"
#include "tool/run/result.hpp"

namespace kavrex::tool {

// INT 13h function numbers of a sector transfer.
enum class DiskFunction : std::uint8_t { read = 0x02, write = 0x03 };

// Transfers of the tool pass the drive to the BIOS with only these bits.
inline constexpr std::uint8_t kTransferDriveMask = 0x8F;
// The last cylinder and sector the BIOS registers of a C/H/S call can hold.
inline constexpr std::uint16_t kLastChsCylinder = 1023;
inline constexpr std::uint8_t kLastChsSector = 63;

// Runs one 02h or 03h call as packed in `request` and gives its status.
// Prints nothing.
Result callChsFunction(DiskAccess& access, const platform::ChsRequest& request,
                       std::span<std::uint8_t> buffer, DiskFunction function);

// One BIOS call moving `count` sectors from C/H/S between the drive (ANDed
// with 8Fh) and `buffer` (at least count * 512 bytes). Returns success or the
// BIOS status, and prints the failed request with the status in decimal. An
// address the BIOS registers cannot hold (cylinder above 1023, sector above
// 63) or a buffer too small for the count is refused with status 01h (bad
// parameter) before any call: packing would fold such an address onto
// another sector.
Result transferSectors(DiskAccess& access, std::uint8_t drive, std::uint16_t cylinder,
                       std::uint8_t head, std::uint8_t sector, std::uint8_t count,
                       std::span<std::uint8_t> buffer, DiskFunction function);

}  // namespace kavrex::tool

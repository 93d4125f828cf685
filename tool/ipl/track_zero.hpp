#pragma once
// Single sectors of cylinder 0, head 0 (the MBR and the extraMBR area), read
// through the V2 segment's sector entry as an install and the test mode
// read them: LBA and C/H/S agree on the first track of any geometry.

#include <cstdint>
#include <optional>

#include "common/sector_record.hpp"
#include "common/v2_layout.hpp"
#include "tool/run/context.hpp"

namespace kavrex::tool {

inline constexpr std::uint8_t kMbrSectorNumber = 1;
inline constexpr std::uint8_t kOptionSectorNumber = 2;
inline constexpr std::uint8_t kLastExtraSectorNumber = kOptionSectorNumber + v2::kExtraSectors - 1;  // 14
// What a V2 install writes: sectors 1 to 14, the MBR and the extraMBR area.
inline constexpr std::uint32_t kV2InstallSectors = kLastExtraSectorNumber;

// The LBA of sector `sector` of the first track.
constexpr std::uint32_t trackZeroLba(std::uint8_t sector) { return sector - 1u; }

// The record of sector `sector` (1-63) of the drive's first track: kind MBR
// for sector 1, kind "other sector of cylinder 0 head 0" for the rest.
SectorRecordBytes trackZeroRecord(std::uint8_t drive, std::uint8_t sector);

// The sector read into such a record; nothing when the read fails.
std::optional<SectorRecordBytes> readTrackZeroSector(Context& ctx, std::uint8_t drive, std::uint8_t sector);

}  // namespace kavrex::tool

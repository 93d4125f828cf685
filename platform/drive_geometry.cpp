/*
 * Settles a drive's geometry and names where it came from: an explicit setting wins, then the
 * diskette format by size, then the hard disk rule.
 */
#include "platform/drive_geometry.hpp"

#include "common/chs.hpp"

namespace kavrex::platform {

ChosenGeometry chooseGeometry(const DriveSpec& setup, bool diskette, std::uint64_t bytes,
                              std::span<const std::uint8_t> firstSector) {
  if (setup.geometry) return {explicitGeometry(*setup.geometry), "--geometry"};
  if (diskette) return {explicitGeometry(disketteFormatFor(bytes).geometry), "format"};
  const bool wholeSector = firstSector.size() >= kSectorBytes;
  const RuledGeometry ruled =
      defaultHardDiskGeometry(bytes / kSectorBytes, wholeSector ? firstSector : std::span<const std::uint8_t>{});
  // The index counts from zero, so index 0 reads "entry 1".
  if (ruled.entry) return {ruled.geometry, "entry " + std::to_string(*ruled.entry + 1)};
  return {ruled.geometry, "size"};
}

}  // namespace kavrex::platform

#pragma once
// A drive's geometry as the BIOS reports it (08h).

#include <cstdint>

#include "tool/run/context.hpp"
#include "tool/run/result.hpp"

namespace kavrex::tool {

// The drive's BIOS maximum values (08h), not counts of cylinders or heads.
struct ReportedGeometry {
  std::uint16_t lastCylinder = 0;     // 0-1023
  std::uint16_t sectorsPerTrack = 0;  // 1-63
  std::uint16_t lastHead = 0;         // 0-255
  friend bool operator==(const ReportedGeometry&, const ReportedGeometry&) = default;
};

// Asks the BIOS (08h) for the drive's geometry. Returns success and fills
// `geometry`, or -1 (refused) with a message and leaves `geometry` as it was.
Result getGeometry(DiskAccess& access, std::uint8_t drive, ReportedGeometry& geometry);

}  // namespace kavrex::tool

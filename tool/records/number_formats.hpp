#pragma once
// The number formats the tool's tables share: sector numbers and counts as
// signed 32-bit values, and the megabyte figure of a sector count.

#include <cstdint>

namespace kavrex::tool {

// The megabyte figure the tool shows for a sector count, in signed 32-bit
// arithmetic with truncating division: sectors / 2048 for 0 .. 2^31 - 1.
constexpr std::int32_t megabytes(std::int32_t sectors) {
  return ((sectors / 1024) * 512) / 1024;
}

// Sector numbers and counts are shown as signed 32-bit values, as "%ld".
inline long shownSectors(std::uint32_t sectors) { return static_cast<std::int32_t>(sectors); }
inline long shownMegabytes(std::uint32_t sectors) {
  return megabytes(static_cast<std::int32_t>(sectors));
}

}  // namespace kavrex::tool

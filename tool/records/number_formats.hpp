#pragma once
// The number formats the tool's tables share: sector numbers and counts as
// the unsigned 32-bit values the tables hold, and the megabyte figure of a
// sector count.

#include <cstdint>

namespace kavrex::tool {

// The megabyte figure the tool shows for a sector count, in unsigned 32-bit
// arithmetic with truncating division: sectors / 2048, also from 2^31 up,
// where a signed figure would turn negative.
constexpr std::uint32_t megabytes(std::uint32_t sectors) {
  return ((sectors / 1024) * 512) / 1024;
}

// Sector numbers and counts are shown unsigned, as "%lu": a partition at
// 2,200,000,000 shows that number.
inline unsigned long shownSectors(std::uint32_t sectors) { return sectors; }
inline unsigned long shownMegabytes(std::uint32_t sectors) { return megabytes(sectors); }

}  // namespace kavrex::tool

#pragma once
// The V2 segment as the tool carries it, 0000h-5995h: entry table, MBR
// sector image, extraMBR image, zeroed slot area, ImageDescriptor. The
// fixed offsets inside it are in common/v2_layout.hpp.

#include <array>
#include <cstdint>

namespace kavrex::images {

extern const std::array<std::uint8_t, 0x5996> ipl2Segment;

}  // namespace kavrex::images

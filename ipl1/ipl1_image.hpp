#pragma once
// The V1 boot block as the tool carries it: bytes 0-445 of an MBR, built to
// run at 0600h (layout in common/v1_layout.hpp). Its last three bytes are
// V1HideTable, which the installer may patch in its own copy.

#include <array>
#include <cstdint>

#include "common/v1_layout.hpp"

namespace kavrex::images {

extern const std::array<std::uint8_t, kavrex::v1::kBlockBytes> ipl1Block;

}  // namespace kavrex::images

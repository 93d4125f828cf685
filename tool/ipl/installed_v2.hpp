#pragma once
// The V2 installed on a hard disk as its MBR stage sees it at power-on: the
// thirteen extraMBR sectors, and the boot options the menu would run with.

#include <cstdint>
#include <optional>

#include "common/option_sector.hpp"
#include "tool/run/context.hpp"

namespace kavrex::tool {

// The option bytes of the drive's extraMBR sectors when the stage would
// enter their menu (extraAreaAccepted); nothing when a sector cannot be read
// or the area holds no such V2.
std::optional<OptionBytes> installedV2Options(Context& ctx, std::uint8_t drive);

}  // namespace kavrex::tool

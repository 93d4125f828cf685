#pragma once
// The V2 installed on a hard disk as its MBR stage sees it at power-on: the
// thirteen extraMBR sectors, and the boot options the menu would run with.

#include <cstdint>
#include <optional>

#include "common/option_sector.hpp"
#include "tool/run/context.hpp"

namespace kavrex::tool {

struct InstalledV2 {
  // The option bytes, when the stage would enter the area's menu
  // (extraAreaAccepted).
  std::optional<OptionBytes> options;
  // The sector (2-14) whose read failed; the look ended there.
  std::optional<std::uint8_t> unreadSector;
};

// Reads sector 2 and, when it carries the signature's mark, sectors 3-14.
InstalledV2 readInstalledV2(Context& ctx, std::uint8_t drive);

}  // namespace kavrex::tool

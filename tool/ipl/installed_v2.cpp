#include "tool/ipl/installed_v2.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "common/v2_layout.hpp"
#include "tool/ipl/track_zero.hpp"

namespace kavrex::tool {

std::optional<OptionBytes> installedV2Options(Context& ctx, std::uint8_t drive) {
  std::vector<std::uint8_t> area;
  area.reserve(v2::kExtraSectors * kSectorBytes);
  for (std::uint8_t k = 0; k < v2::kExtraSectors; ++k) {
    const auto sector = readTrackZeroSector(ctx, drive, static_cast<std::uint8_t>(kOptionSectorNumber + k));
    if (!sector) return std::nullopt;
    const std::span<const std::uint8_t> data = recordData(std::span<const std::uint8_t>(*sector));
    area.insert(area.end(), data.begin(), data.end());
  }
  if (!extraAreaAccepted(area)) return std::nullopt;
  return loadOptionBytes(std::span<const std::uint8_t>(area).first(kOptionSectorBytes));
}

}  // namespace kavrex::tool

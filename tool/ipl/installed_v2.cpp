/*
 * Gathers the extraMBR sectors into one contiguous area, because extraAreaAccepted judges them as
 * a whole, and stops early at a failed read or a missing mark.
 */
#include "tool/ipl/installed_v2.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "common/v2_layout.hpp"
#include "tool/ipl/track_zero.hpp"

namespace kavrex::tool {

InstalledV2 readInstalledV2(Context& ctx, std::uint8_t drive) {
  std::vector<std::uint8_t> area;
  area.reserve(v2::kExtraSectors * kSectorBytes);
  for (std::uint8_t k = 0; k < v2::kExtraSectors; ++k) {
    // k = 0 gives sector 2, k = 12 gives sector 14.
    const auto number = static_cast<std::uint8_t>(kOptionSectorNumber + k);
    const auto sector = readTrackZeroSector(ctx, drive, number);
    // The number tells a failed read from an absent V2, for which both members stay empty.
    if (!sector) return InstalledV2{std::nullopt, number};
    const std::span<const std::uint8_t> data = recordData(std::span<const std::uint8_t>(*sector));
    area.insert(area.end(), data.begin(), data.end());
    // No mark, no V2: the stage would not sum the rest.
    if (k == 0 && !std::equal(kOptionSignature.begin(), kOptionSignature.begin() + kSignatureMarkBytes, data.begin())) {
      return InstalledV2{};
    }
  }
  if (!extraAreaAccepted(area)) return InstalledV2{};
  return InstalledV2{loadOptionBytes(std::span<const std::uint8_t>(area).first(kOptionSectorBytes)), std::nullopt};
}

}  // namespace kavrex::tool

#include "platform/drives/geometry_choice.hpp"

#include "common/bytes.hpp"
#include "common/chs.hpp"
#include "common/partition_entry.hpp"
#include "platform/drives/host_disks.hpp"

namespace kavrex::platform {

ChosenGeometry chooseGeometry(const DriveSpec& setup, bool diskette, std::uint64_t bytes,
                              std::span<const std::uint8_t> firstSector,
                              const std::string& sysfsRoot) {
  if (setup.geometry) return {explicitGeometry(*setup.geometry), "--geometry"};
  if (diskette) return {explicitGeometry(disketteFormatFor(bytes).geometry), "format"};
  if (firstSector.size() >= kSectorBytes && !sysfsRoot.empty()) {
    // A BIOS need not reach the cylinder its 08h answer leaves out, so only
    // the cylinders it reports are addressed.
    if (const auto bios = eddGeometry(sysfsRoot, load32(firstSector, kDiskSignatureOffset))) {
      return {explicitGeometry(bios->reported), "BIOS (EDD " + bios->entry + ")"};
    }
  }
  const RuledGeometry ruled = defaultHardDiskGeometry(bytes / kSectorBytes, firstSector);
  if (ruled.entry) return {ruled.geometry, "MBR entry " + std::to_string(*ruled.entry + 1)};
  return {ruled.geometry, "size"};
}

}  // namespace kavrex::platform

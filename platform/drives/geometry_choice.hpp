#pragma once
// How a drive's geometry is chosen: --geometry as given; a diskette by the
// format of its image; a hard disk by the BIOS's own answer where the kernel
// kept one for a disk of the same signature, else by the rule that SeaBIOS
// under QEMU follows (default_geometry.hpp).

#include <cstdint>
#include <span>
#include <string>

#include "platform/drives/default_geometry.hpp"
#include "platform/drives/drive_map.hpp"

namespace kavrex::platform {

struct ChosenGeometry {
  ServedGeometry geometry;
  std::string source;  // for --list-drives: "size", "MBR entry 1", "BIOS (EDD int13_dev80)", ...
};

// bytes: the host file's size; firstSector: its sector 0 (shorter if the
// file is); sysfsRoot: where the kernel's EDD entries are, empty for none.
ChosenGeometry chooseGeometry(const DriveSpec& setup, bool diskette, std::uint64_t bytes,
                              std::span<const std::uint8_t> firstSector,
                              const std::string& sysfsRoot);

}  // namespace kavrex::platform

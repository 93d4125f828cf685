#pragma once
// The --list-drives report.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/drives/drive_map.hpp"

namespace kavrex::platform {

// What the tool says a present drive's first sectors hold ("boot code:
// ..."), appended to its line; the platform knows no boot code.
using BootCodeNamer = std::string (*)(DriveMap& drives, std::uint8_t drive);

// --list-drives: one line a drive, with its number, label, host path, size,
// geometry and its source, extensions, and what namer says of it.
void printDriveMap(DriveMap& drives, std::FILE* out, BootCodeNamer namer = nullptr);

}  // namespace kavrex::platform

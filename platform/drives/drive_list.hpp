#pragma once
// The --list-drives report.

#include <cstdio>

#include "platform/drives/drive_map.hpp"

namespace kavrex::platform {

// --list-drives: one line a drive, with its number, label, host path, size,
// geometry and its source, and extensions.
void printDriveMap(DriveMap& drives, std::FILE* out);

}  // namespace kavrex::platform

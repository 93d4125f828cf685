#pragma once
// The failed writes of a run of boot code in the PC (the test mode,
// --boot): such a run has failed whatever its end once a write failed or
// was refused, and standard error says which sector, after the terminal is
// back, unless the drive map already said why.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/drives/drive_map.hpp"

namespace kavrex::tool {

// "HDD#1 (disk.img)", as the drive map's lines name a drive; the label
// alone for a drive that no option or host disk named.
std::string namedDrive(const platform::DriveMap& drives, std::uint8_t number);

// Whether a write of this run failed or was refused. The first such write
// the drive map did not say gets one line on err: "kavrex: HDD#1
// (disk.img): sector N could not be written, so <whatFailed> failed".
bool reportWriteFailure(const platform::DriveMap& drives, const char* whatFailed, std::FILE* err);

}  // namespace kavrex::tool

#pragma once
// A drive as a person knows it: the host path, the size in decimal
// gigabytes (as disks are sold) with the exact sector count, and for a host
// disk the model the kernel reports under <sysfs>/dev/block/M:m/device/model
// (a loop device names its backing file instead).
//   /dev/sdb, 80.0 GB (156301488 sectors), WDC WD800JB
//   disk.img, 67.1 MB (131072 sectors)

#include <filesystem>
#include <string>

#include "platform/drives/drive_map.hpp"

namespace kavrex::platform {

std::string driveDescription(const Drive& drive, const std::filesystem::path& sysfsRoot);

// "80.0 GB", "1.5 MB": bytes in decimal units, one decimal.
std::string decimalSize(std::uint64_t bytes);

}  // namespace kavrex::platform

#include "platform/drives/drive_description.hpp"

#include <sys/sysmacros.h>

#include "common/chs.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>

namespace kavrex::platform {
namespace {

namespace fs = std::filesystem;

// The first line of a sysfs file, without the blanks the kernel pads
// models with; nullopt when the file is missing or blank.
std::optional<std::string> sysfsText(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// What sysfs says the block device is: its model, or the file a loop
// device stands for.
std::optional<std::string> hostDiskName(const Drive& drive, const fs::path& sysfsRoot) {
  if (!drive.blockDevice) return std::nullopt;
  const fs::path entry = sysfsRoot / "dev" / "block" /
                         (std::to_string(major(drive.identity.rdev)) + ":" +
                          std::to_string(minor(drive.identity.rdev)));
  if (auto model = sysfsText(entry / "device" / "model")) return model;
  if (auto backing = sysfsText(entry / "loop" / "backing_file")) return "loop device of " + *backing;
  return std::nullopt;
}

}  // namespace

std::string decimalSize(std::uint64_t bytes) {
  constexpr std::array<const char*, 4> kUnits = {"kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  while (value >= 1000.0 && unit + 1 < kUnits.size()) {
    value /= 1000.0;
    ++unit;
  }
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.1f %s", value, kUnits[unit]);
  return text.data();
}

std::string driveDescription(const Drive& drive, const fs::path& sysfsRoot) {
  std::string text = drive.setup.path + ", " + decimalSize(drive.sectors * kSectorBytes) + " (" +
                     std::to_string(drive.sectors) + " sectors)";
  if (const auto name = hostDiskName(drive, sysfsRoot)) text += ", " + *name;
  return text;
}

}  // namespace kavrex::platform

#pragma once
// What the tests expect of the line that names a drive before the first
// question of a command that writes it.

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/chs.hpp"
#include "platform/drives/drive_description.hpp"

namespace kavrex::test {

// The line a writing command names its drive by, before its first
// question: "HDD#1 = <path>, <size> (<n> sectors)", and for an install
// "; replaces: <boot code>".
inline std::string targetLine(const std::string& label, const std::filesystem::path& image,
                              const std::string& replaces = {}) {
  const std::uint64_t bytes = std::filesystem::file_size(image);
  std::string line = label + " = " + image.string() + ", " + platform::decimalSize(bytes) + " (" +
                     std::to_string(bytes / kSectorBytes) + " sectors)";
  if (!replaces.empty()) line += "; replaces: " + replaces;
  return line + "\n";
}

}  // namespace kavrex::test

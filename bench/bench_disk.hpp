#pragma once
// The disk images the benchmarks run on, in a temporary folder of their own
// (tests/support/temp_dir.hpp, removed with its contents), and the drives
// of a run over one of them.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>

#include "common/chs.hpp"
#include "platform/drives/drive_map.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::bench {

using test::TempDir;

// Creates (or empties) an image of `sectors` zero sectors, sparse, whose
// first bytes are `start`.
inline void writeImage(const std::filesystem::path& image, std::uint64_t sectors,
                       std::span<const std::uint8_t> start = {}) {
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(start.data()), static_cast<std::streamsize>(start.size()));
    if (!out) throw std::runtime_error(image.string() + ": cannot write the image");
  }
  std::filesystem::resize_file(image, sectors * kSectorBytes);
}

// The drives of a run: `image` as HDD#1, with the given geometry or the one
// the default rule gives it.
inline platform::DriveConfig oneHardDisk(const std::filesystem::path& image,
                                         std::optional<platform::GeometryCounts> geometry = std::nullopt) {
  platform::DriveSpec setup;
  setup.path = image.string();
  setup.geometry = geometry;
  platform::DriveConfig config;
  config.hardDisks.push_back(setup);
  return config;
}

}  // namespace kavrex::bench

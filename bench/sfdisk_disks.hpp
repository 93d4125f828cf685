#pragma once
// The disks the benchmarks against sfdisk run on, partitioned by the real
// sfdisk: the peer and kavrex then read the same bytes.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "bench/bench_disk.hpp"
#include "bench/process_timing.hpp"

namespace kavrex::bench {

inline std::string sfdiskPath() {
  for (const char* path : {"/usr/sbin/sfdisk", "/sbin/sfdisk", "/usr/bin/sfdisk"}) {
    if (access(path, X_OK) == 0) return path;
  }
  throw std::runtime_error("sfdisk not found (Debian package fdisk)");
}

// An image of `sectors` zero sectors, partitioned by the sfdisk script.
inline void partitionImage(const TempDir& scratch, const std::filesystem::path& image,
                           std::uint64_t sectors, const std::string& script) {
  writeImage(image, sectors);
  const auto scriptPath = scratch / "layout.sfdisk";
  std::ofstream(scriptPath) << script;
  runOnce({{sfdiskPath(), "--quiet", "--no-reread", "--no-tell-kernel", image.string()}, scriptPath.string()},
          "sfdisk (partitioning the image)");
}

// 40 cylinders of 255 heads and 63 sectors: sfdisk records C/H/S for that
// geometry on an image file, and kavrex is given it (--geometry 40,255,63)
// so that the scan's reads by C/H/S hit the tables.
inline constexpr int kChainCylinders = 40;
inline constexpr std::uint64_t kChainImageSectors = std::uint64_t{kChainCylinders} * 255 * 63;
inline constexpr int kChainLogicalDrives = 25;  // + the MBR: 26 table sectors, the scan's limit
inline constexpr const char* kChainGeometry = "40,255,63";

// One extended partition holding the 25 logical drives of 4 MiB each.
inline void partitionTableChain(const TempDir& scratch, const std::filesystem::path& image) {
  std::string script = "label: dos\n" + image.string() + "1 : start=2048, type=5\n";
  for (int i = 0; i < kChainLogicalDrives; ++i) {
    script += image.string() + std::to_string(5 + i) + " : size=8192, type=83\n";
  }
  partitionImage(scratch, image, kChainImageSectors, script);
}

// 64 MiB with three primary partitions of 20 MiB, the first active: the
// common small disk, read with the geometry the default rule gives it.
inline void partitionThreePrimaries(const TempDir& scratch, const std::filesystem::path& image) {
  partitionImage(scratch, image, 64 * 2048,
                 "label: dos\nstart=2048, size=40960, type=6, bootable\nsize=40960, type=83\n"
                 "size=40960, type=83\n");
}

}  // namespace kavrex::bench

#pragma once
// The PC over test disk images, for the tests that power it on: hard disks
// 80h, 81h, ... in the order given and an optional floppy. It is made after
// the images are written, as the drive map sizes them when it is made.

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/bios/bios_disk.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/pc/pc.hpp"
#include "tests/support/disk_image.hpp"

namespace kavrex::test {

inline platform::DriveSpec specOf(const DiskImage& image) {
  platform::DriveSpec setup;
  setup.path = image.path().string();
  return setup;
}

struct ImagePc {
  // `firstDiskFaults` go to disk 80h.
  explicit ImagePc(const std::vector<const DiskImage*>& hardDisks, const DiskImage* floppy = nullptr,
                   std::vector<platform::Fault> firstDiskFaults = {})
      : ImagePc(config(hardDisks, floppy, std::move(firstDiskFaults))) {}
  // A drive setup of the test's own (absent extensions, geometries).
  explicit ImagePc(platform::DriveConfig drivesSetup) : drives(std::move(drivesSetup), stderr), disk(drives), pc(disk) {}

  static platform::DriveConfig config(const std::vector<const DiskImage*>& hardDisks, const DiskImage* floppy,
                                      std::vector<platform::Fault> faults) {
    platform::DriveConfig config;
    for (const DiskImage* image : hardDisks) config.hardDisks.push_back(specOf(*image));
    if (!config.hardDisks.empty()) config.hardDisks.front().faults = std::move(faults);
    if (floppy) config.floppy = specOf(*floppy);
    return config;
  }

  platform::DriveMap drives;
  platform::BiosDisk disk;
  platform::Pc pc;
};

}  // namespace kavrex::test

#pragma once
// The PC's drives: BIOS drive numbers mapped to host files or block devices.
// HDD#1..HDD#8 are 80h..87h, A: is 00h. A host path that cannot be opened
// leaves its drive absent to the BIOS.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kavrex::platform {

// Counts, not BIOS maximum values.
struct Geometry {
  std::uint32_t cylinders = 0;
  std::uint32_t heads = 0;
  std::uint32_t sectorsPerTrack = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

enum class FaultKind { readSector, writeSector, diskChanged };

struct Fault {
  FaultKind kind = FaultKind::readSector;
  std::uint64_t lba = 0;  // readSector / writeSector only
};

// One drive as the platform options describe it.
struct DriveSpec {
  std::string path;
  std::optional<Geometry> geometry;  // --geometry, else the default rule
  bool noExtensions = false;         // --no-ext
  std::vector<Fault> faults;         // --fault
};

struct DriveConfig {
  std::vector<DriveSpec> hardDisks;  // BIOS order: 80h first
  std::optional<DriveSpec> floppy;   // A:
};

}  // namespace kavrex::platform

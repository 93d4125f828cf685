/*
 * Prints the mapped drives as text, one line each, in the map's own order. printDriveMap writes
 * each line in pieces, so the fault tokens and the boot code text start with a space and only the
 * end of the loop adds the newline. An absent drive's line stops after its path, since its size
 * and geometry were never filled in.
 */
#include "platform/drives/drive_list.hpp"

#include <cinttypes>
#include <string>

namespace kavrex::platform {
namespace {

constexpr std::uint64_t kSectorsPerMiB = 2048;
constexpr std::uint64_t kKiBShownBelowSectors = 64 * kSectorsPerMiB;

// Diskettes and other small images in KiB unless they are whole MiB.
std::string sizeText(std::uint64_t sectors) {
  // 2880 sectors are not a multiple of 2048 and print as 1440 KiB, while 4096 print as 2 MiB. From
  // 64 MiB up the remainder is dropped.
  if (sectors < kKiBShownBelowSectors && sectors % kSectorsPerMiB != 0) {
    return std::to_string(sectors / 2) + " KiB";
  }
  return std::to_string(sectors / kSectorsPerMiB) + " MiB";
}

const char* extensionsText(const Drive& drive) {
  if (drive.diskette) return "none";
  return drive.setup.noExtensions ? "off (--no-ext)" : "yes";
}

void printFaults(const Drive& drive, std::FILE* out) {
  for (const Fault& fault : drive.setup.faults) {
    switch (fault.kind) {
      case FaultKind::readSector:
        std::fprintf(out, " fault=read@%" PRIu64, fault.lba);
        break;
      case FaultKind::writeSector:
        std::fprintf(out, " fault=write@%" PRIu64, fault.lba);
        break;
      case FaultKind::diskChanged:
        std::fprintf(out, " fault=changed");
        break;
      case FaultKind::killBeforeWrite:
        std::fprintf(out, " fault=kill@%" PRIu64, fault.lba);
        break;
    }
  }
}

}  // namespace

void printDriveMap(DriveMap& drives, std::FILE* out, BootCodeNamer namer) {
  if (drives.drives().empty()) {
    std::fprintf(out, "no drives\n");
    return;
  }
  for (const Drive& drive : drives.drives()) {
    std::fprintf(out, "%02Xh %-5s %s", drive.number, drive.label.c_str(), drive.setup.path.c_str());
    if (!drive.present) {
      std::fprintf(out, " absent\n");
      continue;
    }
    std::fprintf(out, " %" PRIu64 " sectors (%s) C/H/S %u/%u/%u by %s extensions %s", drive.sectors,
                 sizeText(drive.sectors).c_str(), drive.geometry.cylinders, drive.geometry.heads,
                 drive.geometry.sectorsPerTrack, drive.geometrySource.c_str(), extensionsText(drive));
    printFaults(drive, out);
    // The namer gets the map while this loop walks its drive list, so it must not move or replace
    // the map.
    if (namer != nullptr) std::fprintf(out, " boot code: %s", namer(drives, drive.number).c_str());
    std::fprintf(out, "\n");
  }
}

}  // namespace kavrex::platform

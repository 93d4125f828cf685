/*
 * Asks the BIOS for a drive's limits and unpacks them into a geometry, or prints a failure that
 * names the drive.
 */
#include "tool/disk/reported_geometry.hpp"

#include <cstdio>

#include "common/chs.hpp"
#include "tool/disk/drive_label.hpp"

namespace kavrex::tool {

Result getGeometry(DiskAccess& access, std::uint8_t drive, ReportedGeometry& geometry) {
  const platform::DriveParameters reply = access.disk.getParameters(drive);
  if (reply.carry()) {
    std::fprintf(access.console.out, "cannot get disk geomrtry information %s\n",
                 driveLabel(drive).c_str());
    return Result::refused();
  }
  // CX/DH carry maximum values packed like a C/H/S address.
  const Chs last = unpackChsRegisters(reply.cx, reply.dh);
  // Heads count from 0, so a last head of 254 means 255 heads; sectors count from 1, so the last
  // sector is also the number per track.
  geometry = ReportedGeometry{
      .lastCylinder = last.cylinder,
      .sectorsPerTrack = last.sector,
      .lastHead = last.head,
  };
  return Result::success();
}

}  // namespace kavrex::tool

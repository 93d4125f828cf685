/*
 * Moves one run of sectors between a drive and a caller's buffer and turns the BIOS status into
 * the tool's Result. The checked entry tests address and buffer, packs the registers and hands the
 * request to the unchecked one, which picks the read or the write call. Only the checked entry
 * prints a failure, so whoever calls the other directly must report it.
 */
#include "tool/disk/chs_run.hpp"

#include <cstdio>

#include "common/chs.hpp"
#include "tool/disk/drive_label.hpp"

namespace kavrex::tool {
namespace {

Result statusOf(platform::DiskStatus status) {
  return Result::biosStatus(static_cast<std::uint8_t>(status));
}

}  // namespace

Result callChsFunction(DiskAccess& access, const platform::ChsRequest& request,
                       std::span<std::uint8_t> buffer, DiskFunction function) {
  const platform::DiskReply reply = function == DiskFunction::read
                                        ? access.disk.readSectors(request, buffer)
                                        : access.disk.writeSectors(request, buffer);
  return statusOf(reply.status);
}

Result transferSectors(DiskAccess& access, std::uint8_t drive, std::uint16_t cylinder,
                       std::uint8_t head, std::uint8_t sector, std::uint8_t count,
                       std::span<std::uint8_t> buffer, DiskFunction function) {
  const bool addressFits = cylinder <= kLastChsCylinder && sector <= kLastChsSector;
  // The product is taken in size_t: 255 sectors need 130560 bytes, more than 16 bits can hold.
  const bool bufferFits = buffer.size() >= std::size_t{count} * kSectorBytes;
  // Stays in place when a check fails, so a refused request gets the same message below as a
  // failed call.
  Result result = statusOf(platform::DiskStatus::invalidFunction);
  if (addressFits && bufferFits) {
    const platform::ChsRequest request{
        .drive = static_cast<std::uint8_t>(drive & kTransferDriveMask),
        .cx = packChsCx(Chs{.cylinder = cylinder, .head = head, .sector = sector}),
        .dh = head,
        .count = count,
    };
    result = callChsFunction(access, request, buffer, function);
  }
  if (!result) {
    const bool hardDisk = (drive & kHardDiskBit) != 0;
    // The number shown counts from 1 within the drive's kind: 81h prints as HDD2.
    std::fprintf(access.console.out, "cannot %s disk(%s%d) CHS=%d/%d/%d len=%d err=%d\n",
                 function == DiskFunction::read ? "read" : "write", hardDisk ? "HDD" : "FD",
                 (drive & kDriveIndexMask) + 1, int{cylinder}, int{head}, int{sector}, int{count},
                 int{result.code()});
  }
  return result;
}

}  // namespace kavrex::tool

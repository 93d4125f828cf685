/*
 * Moves sectors with single BIOS calls through ctx.disk and hands each status back as a signed
 * 16-bit result, zero meaning success. The hard disk and diskette functions for the MBR area go
 * through transferMbrArea, which takes its count from ctx.image and its bytes from ctx.buffer, so
 * both must be set before a write. transferSectors takes an address and buffer from its caller
 * instead; both paths meet in callBios. Geometry comes from a separate BIOS query, while
 * driveLabel and lowestStartSector work on their arguments alone.
 */
#include "tool/disk.hpp"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "common/chs.hpp"
#include "common/partition_entry.hpp"

namespace kavrex::tool {
namespace {

// Transfers of the tool pass the drive to the BIOS with only these bits.
constexpr std::uint8_t kTransferDriveMask = 0x8F;
constexpr std::uint8_t kHardDiskBit = 0x80;
// The drive's number within its kind, counted from 0.
constexpr std::uint8_t kDriveIndexMask = 0x7F;
// CX leaves ten bits for the cylinder and six for the sector, hence 2^10 - 1 = 1023 here and 2^6 -
// 1 = 63 below.
constexpr std::uint16_t kLastChsCylinder = 1023;
constexpr std::uint8_t kLastChsSector = 63;
// A BIOS status is one unsigned byte, so a negative result cannot be mistaken for one.
constexpr std::int16_t kRefused = -1;

// A run from sector 1 of track 0 can hold no more than 63 sectors.
static_assert(kMbrAreaSectorLimit <= kLastChsSector);

std::int16_t statusOf(platform::DiskStatus status) {
  return static_cast<std::int16_t>(status);
}

// Runs one 02h or 03h call and gives its status.
std::int16_t callBios(Context& ctx, const platform::ChsRequest& request,
                      std::span<std::uint8_t> buffer, DiskFunction function) {
  const platform::DiskReply reply = function == DiskFunction::read
                                        ? ctx.disk.readSectors(request, buffer)
                                        : ctx.disk.writeSectors(request, buffer);
  return statusOf(reply.status);
}

// -1 shows as FFFF, as the 16-bit result it is.
unsigned shownHex(std::int16_t result) { return static_cast<std::uint16_t>(result); }

// A C/H/S address ordered cylinder first, then head, then sector.
using ChsOrder = std::tuple<int, int, int>;

ChsOrder orderOf(const Chs& chs) { return {chs.cylinder, chs.head, chs.sector}; }

}  // namespace

std::int16_t transferMbrArea(Context& ctx, std::uint8_t drive, DiskFunction function) {
  const std::uint16_t sectors = ctx.image.iplImageSectors;
  // This test must come before the count is used: it keeps first() inside the buffer and the
  // narrowing to a byte lossless, where 256 would otherwise become 0.
  if (sectors > kMbrAreaSectorLimit) {
    std::fprintf(ctx.console.out, "bad write sector size\n");
    return kRefused;
  }
  const platform::ChsRequest request{
      .drive = static_cast<std::uint8_t>(drive & kTransferDriveMask),
      .cx = packChsCx(Chs{.cylinder = 0, .head = 0, .sector = 1}),
      .dh = 0,
      .count = static_cast<std::uint8_t>(sectors),
  };
  return callBios(ctx, request, std::span(ctx.buffer.bytes).first(sectors * kSectorBytes),
                  function);
}

std::int16_t readMbrArea(Context& ctx, std::uint8_t drive) {
  // Callers may pass the disk with or without bit 80h: 0x01 and 0x81 both become 0x81, shown as
  // HDD#2.
  const auto hardDisk = static_cast<std::uint8_t>(drive | kHardDiskBit);
  const std::int16_t result = transferMbrArea(ctx, hardDisk, DiskFunction::read);
  // A refused size also lands here, so its own message is followed by this one with FFFF.
  if (result != 0) {
    std::fprintf(ctx.console.out, " %s read error %X \n", driveLabel(hardDisk).c_str(),
                 shownHex(result));
  }
  return result;
}

std::int16_t writeMbrArea(Context& ctx, std::uint8_t drive) {
  const auto hardDisk = static_cast<std::uint8_t>(drive | kHardDiskBit);
  const std::int16_t result = transferMbrArea(ctx, hardDisk, DiskFunction::write);
  if (result != 0) {
    std::fprintf(ctx.console.out, " %s write error %X \n", driveLabel(hardDisk).c_str(),
                 shownHex(result));
  } else {
    std::fprintf(ctx.console.out, " %s write Ok. \n", driveLabel(hardDisk).c_str());
  }
  return result;
}

std::int16_t writeFloppyMbrArea(Context& ctx) {
  std::int16_t result = transferMbrArea(ctx, platform::kFloppyDrive, DiskFunction::write);
  // A diskette reports a media change once after a swap; the write is worth
  // one more try, no more.
  if (result == statusOf(platform::DiskStatus::diskChanged)) {
    std::fprintf(ctx.console.out, " FD(A:) write error %X(disk changed)  retry ...\n",
                 shownHex(result));
    // The second result replaces the first, so the final message and the return value tell only
    // how the retry went.
    result = transferMbrArea(ctx, platform::kFloppyDrive, DiskFunction::write);
  }
  if (result != 0) {
    std::fprintf(ctx.console.out, " FD(A:) write error %X \n", shownHex(result));
  } else {
    std::fprintf(ctx.console.out, " FD(A:) write Ok. \n");
  }
  return result;
}

std::int16_t transferSectors(Context& ctx, std::uint8_t drive, std::uint16_t cylinder,
                             std::uint8_t head, std::uint8_t sector, std::uint8_t count,
                             std::span<std::uint8_t> buffer, DiskFunction function) {
  // The head needs no test, since its byte fills DH exactly.
  const bool addressFits = cylinder <= kLastChsCylinder && sector <= kLastChsSector;
  const bool bufferFits = buffer.size() >= std::size_t{count} * kSectorBytes;
  // Starting from a refusal status sends a request that fails either test through the same message
  // as a failed call.
  std::int16_t result = statusOf(platform::DiskStatus::invalidFunction);
  if (addressFits && bufferFits) {
    const platform::ChsRequest request{
        .drive = static_cast<std::uint8_t>(drive & kTransferDriveMask),
        .cx = packChsCx(Chs{.cylinder = cylinder, .head = head, .sector = sector}),
        .dh = head,
        .count = count,
    };
    result = callBios(ctx, request, buffer, function);
  }
  if (result != 0) {
    const bool hardDisk = (drive & kHardDiskBit) != 0;
    std::fprintf(ctx.console.out, "cannot %s disk(%s%d) CHS=%d/%d/%d len=%d err=%d\n",
                 function == DiskFunction::read ? "read" : "write", hardDisk ? "HDD" : "FD",
                 (drive & kDriveIndexMask) + 1, int{cylinder}, int{head}, int{sector}, int{count},
                 int{result});
  }
  return result;
}

std::int16_t getGeometry(Context& ctx, std::uint8_t drive, DriveGeometry& geometry) {
  const platform::DriveParameters reply = ctx.disk.getParameters(drive);
  if (reply.carry()) {
    std::fprintf(ctx.console.out, "cannot get disk geomrtry information %s\n",
                 driveLabel(drive).c_str());
    return kRefused;
  }
  // CX/DH carry maximum values packed like a C/H/S address.
  const Chs last = unpackChsRegisters(reply.cx, reply.dh);
  // Sectors count from 1, so the highest sector number is also the number per track; cylinders and
  // heads count from 0, so a last head of 254 means 255 heads.
  geometry = DriveGeometry{
      .lastCylinder = last.cylinder,
      .sectorsPerTrack = last.sector,
      .lastHead = last.head,
  };
  return 0;
}

DriveLabel driveLabel(std::uint8_t drive) {
  const bool hardDisk = (drive & kHardDiskBit) != 0;
  const int n = hardDisk ? (drive & kDriveIndexMask) + 1 : drive + 1;
  // '0' is 0x30, with its low four bits clear, so for n from 1 to 9 the OR equals an addition:
  // drive 0x80 gives n = 1 and '1'.
  const auto digit = static_cast<char>('0' | n);
  if (hardDisk) return DriveLabel{{'H', 'D', 'D', '#', digit, '\0'}};
  return DriveLabel{{'F', 'D', '#', digit, '\0', '\0'}};
}

std::int32_t lowestStartSector(std::span<const std::uint8_t> mbr, std::uint16_t cylinder,
                               std::uint16_t head, std::uint16_t sector) {
  // The caller's address takes part in the comparison, so it is the result when no used entry
  // starts lower. Given 0/1/1 and an entry at 0/0/2, the entry wins and 2 is returned.
  ChsOrder lowest{cylinder, head, sector};
  for (std::size_t index = 0; index < kPartitionEntryCount; ++index) {
    const PartitionEntry entry = loadPartitionEntry(mbr, index);
    if (entry.type == kPartitionTypeEmpty) continue;
    lowest = std::min(lowest, orderOf(entry.start));  // an equal address keeps the current one
  }
  const auto [lowestCylinder, lowestHead, lowestSector] = lowest;
  if (lowestCylinder == 0 && lowestHead == 0) return lowestSector;
  // The lowest start lies beyond the first track, so its sector number says nothing about track 0.
  // Given 5/0/63 and an entry at 0/1/1, the lowest is 0/1/1, yet 63 is returned.
  return sector;
}

}  // namespace kavrex::tool

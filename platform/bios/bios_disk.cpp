/*
 * Checks sector requests given by CHS or LBA, passes each accepted one to DriveMap as a single
 * run, and turns the outcome into a BIOS status. The public reads and writes hand transferChs or
 * transferLba a direction flag and an empty span for the unused side. Drive, count, start and
 * buffer size are tested before DriveMap is asked to move a sector, so a refused request transfers
 * nothing. The drive is looked up again on each call, and the service keeps no state beyond its
 * reference to the map.
 */
#include "platform/bios/bios_disk.hpp"

#include "common/bios_disk_calls.hpp"
#include "common/chs.hpp"
#include "platform/drives/default_geometry.hpp"

namespace kavrex::platform {
namespace {

// 128 sectors of 512 bytes are 65536 bytes, the size of one real-mode segment.
constexpr std::uint32_t kMaxSectorsPerCall = 128;
constexpr std::uint8_t kExtensionsVersion = 0x30;

// The count ends up as the reply's sectorsDone: CHS callers pass the requested count back, LBA
// callers pass 0.
DiskReply refused(std::uint8_t count) { return DiskReply{DiskStatus::invalidFunction, count}; }

// The status of a transfer the host side stopped.
DiskStatus transferStatus(const Drive& drive, TransferError error) {
  // The last three errors share the return below, where the kind of drive picks the status: a run
  // past the end gives 0Ch on a hard disk and 20h on a diskette.
  switch (error) {
    case TransferError::none: return DiskStatus::success;
    case TransferError::absent: return DiskStatus::invalidFunction;
    case TransferError::diskChanged: return DiskStatus::diskChanged;
    case TransferError::notWritable: return DiskStatus::writeProtected;
    case TransferError::endOfMedium:
    case TransferError::injectedFault:
    case TransferError::hostError: break;
  }
  return drive.diskette ? DiskStatus::controllerFailure : DiskStatus::unsupportedTrack;
}

bool inChsRange(const Drive& drive, const Chs& chs) {
  // Sectors count from 1, heads and cylinders from 0, hence the mixed comparisons. With 63 sectors
  // per track, sector 63 passes and 0 or 64 fails. Only the start is tested, not where the run
  // ends.
  return chs.sector >= 1 && chs.sector <= drive.geometry.sectorsPerTrack &&
         chs.head < drive.geometry.heads && chs.cylinder < drive.addressableCylinders;
}

std::uint64_t lbaOf(const Drive& drive, const Chs& chs) {
  return lbaOfChs(chs, drive.geometry.heads, drive.geometry.sectorsPerTrack);
}

bool hasExtensions(const Drive& drive) { return !drive.diskette && !drive.setup.noExtensions; }

}  // namespace

DiskReply BiosDisk::readSectors(const ChsRequest& request, std::span<std::uint8_t> buffer) {
  return transferChs(request, false, buffer, {});
}

DiskReply BiosDisk::writeSectors(const ChsRequest& request, std::span<const std::uint8_t> buffer) {
  return transferChs(request, true, {}, buffer);
}

DiskReply BiosDisk::transferChs(const ChsRequest& request, bool write,
                                std::span<std::uint8_t> readBuffer,
                                std::span<const std::uint8_t> writeBuffer) {
  const Drive* drive = drives_.find(request.drive);
  // The null test must stay ahead of the code below, which dereferences the drive.
  if (drive == nullptr || request.count == 0 || request.count > kMaxSectorsPerCall) {
    return refused(request.count);
  }
  const Chs chs = unpackChsRegisters(request.cx, request.dh);
  const std::size_t bytes = std::size_t{request.count} * kSectorBytes;
  const std::size_t bufferBytes = write ? writeBuffer.size() : readBuffer.size();
  // The buffer test also upholds first(bytes) below, which is undefined on a span shorter than
  // that. A longer buffer is cut to the exact size of the run.
  if (!inChsRange(*drive, chs) || bufferBytes < bytes) return refused(request.count);

  const std::uint64_t lba = lbaOf(*drive, chs);
  const TransferResult result =
      write ? drives_.write(request.drive, lba, request.count, writeBuffer.first(bytes))
            : drives_.read(request.drive, lba, request.count, readBuffer.first(bytes));
  // The count fits a byte because no more than 128 sectors were requested.
  return DiskReply{transferStatus(*drive, result.error),
                   static_cast<std::uint8_t>(result.sectorsDone)};
}

DriveParameters BiosDisk::getParameters(std::uint8_t drive) {
  const Drive* found = drives_.find(drive);
  if (found == nullptr) return DriveParameters{DiskStatus::invalidFunction, 0, 0, 0, 0};
  const GeometryCounts& geometry = found->geometry;
  DriveParameters reply;
  // The reply holds last numbers, not totals: 80 cylinders, 2 heads and 18 sectors give cylinder
  // 79, so CX = 4F12h, and DH = 1. The sector count needs no such step, since sectors start at 1.
  reply.cx = packChsCx(Chs{static_cast<std::uint16_t>(geometry.cylinders - 1), 0,
                           static_cast<std::uint8_t>(geometry.sectorsPerTrack)});
  reply.dh = static_cast<std::uint8_t>(geometry.heads - 1);
  if (found->diskette) {
    reply.driveCount = drives_.presentDiskettes();
    reply.floppyType = static_cast<std::uint8_t>(disketteTypeOf(geometry));
  } else {
    reply.driveCount = drives_.presentHardDisks();
  }
  return reply;
}

ExtensionsReply BiosDisk::checkExtensions(std::uint8_t drive, std::uint16_t bx) {
  const Drive* found = drives_.find(drive);
  // A diskette and a hard disk set up without extensions get the same answer as a missing drive,
  // and transferLba refuses them by the same test.
  if (found == nullptr || !hasExtensions(*found)) {
    return ExtensionsReply{DiskStatus::invalidFunction, bx, 0, 0};
  }
  // Packet access (42h/43h) is the only group served.
  return ExtensionsReply{DiskStatus::success, kExtensionsCheckOut, kExtensionsVersion,
                         kExtensionsPacketAccess};
}

DiskReply BiosDisk::extendedRead(std::uint8_t drive, std::uint64_t lba, std::uint16_t count,
                                 std::span<std::uint8_t> buffer) {
  return transferLba(drive, lba, count, false, buffer, {});
}

DiskReply BiosDisk::extendedWrite(std::uint8_t drive, std::uint64_t lba, std::uint16_t count,
                                  std::span<const std::uint8_t> buffer, std::uint8_t /*verify*/) {
  return transferLba(drive, lba, count, true, {}, buffer);
}

DiskReply BiosDisk::transferLba(std::uint8_t drive, std::uint64_t lba, std::uint16_t count,
                                bool write, std::span<std::uint8_t> readBuffer,
                                std::span<const std::uint8_t> writeBuffer) {
  const Drive* found = drives_.find(drive);
  // Only the start is compared with the drive's size. On a drive of 1000 sectors, a run of 2 from
  // LBA 999 passes here and is left for DriveMap to judge.
  if (found == nullptr || !hasExtensions(*found) || lba >= found->sectors) return refused(0);
  // A count of zero succeeds without a transfer, unlike in transferChs, but only after the drive
  // and start have passed.
  if (count == 0) return DiskReply{};
  // This status differs from a refusal on purpose of the dispatcher's test: it writes the 0 into
  // the caller's packet, while invalidFunction leaves the packet alone.
  if (count > kMaxSectorsPerCall) return DiskReply{DiskStatus::dmaBoundary, 0};
  const std::size_t bytes = std::size_t{count} * kSectorBytes;
  if ((write ? writeBuffer.size() : readBuffer.size()) < bytes) return refused(0);

  const TransferResult result = write ? drives_.write(drive, lba, count, writeBuffer.first(bytes))
                                      : drives_.read(drive, lba, count, readBuffer.first(bytes));
  return DiskReply{transferStatus(*found, result.error),
                   static_cast<std::uint8_t>(result.sectorsDone)};
}

}  // namespace kavrex::platform

#include "tool/disk/mbr_area.hpp"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "common/chs.hpp"
#include "common/partition_entry.hpp"
#include "tool/disk/drive_label.hpp"

namespace kavrex::tool {
namespace {

// A run from sector 1 of track 0 can hold no more than 63 sectors.
static_assert(kMbrAreaSectorLimit <= kLastChsSector);

// -1 shows as FFFF, as the 16-bit result it is.
unsigned shownHex(Result result) { return static_cast<std::uint16_t>(result.code()); }

// A C/H/S address ordered cylinder first, then head, then sector.
using ChsOrder = std::tuple<int, int, int>;

ChsOrder orderOf(const Chs& chs) { return {chs.cylinder, chs.head, chs.sector}; }

// transferMbrArea for the hard disk (drive ORed with 80h), printing
// " HDD#n read error X " (or write error) on failure.
Result transferHardDiskMbrArea(DiskAccess& access, std::uint8_t drive, DiskFunction function,
                               std::uint16_t sectors) {
  const auto hardDisk = static_cast<std::uint8_t>(drive | kHardDiskBit);
  const Result result = transferMbrArea(access, hardDisk, function, sectors);
  if (!result) {
    std::fprintf(access.console.out, " %s %s error %X \n", driveLabel(hardDisk).c_str(),
                 function == DiskFunction::read ? "read" : "write", shownHex(result));
  }
  return result;
}

}  // namespace

Result transferMbrArea(DiskAccess& access, std::uint8_t drive, DiskFunction function,
                       std::uint16_t sectors) {
  if (sectors > kMbrAreaSectorLimit) {
    std::fprintf(access.console.out, "bad write sector size\n");
    return Result::refused();
  }
  const platform::ChsRequest request{
      .drive = static_cast<std::uint8_t>(drive & kTransferDriveMask),
      .cx = packChsCx(Chs{.cylinder = 0, .head = 0, .sector = 1}),
      .dh = 0,
      .count = static_cast<std::uint8_t>(sectors),
  };
  return callChsFunction(access, request, std::span(access.buffer.bytes).first(sectors * kSectorBytes),
                         function);
}

Result readMbrArea(DiskAccess& access, std::uint8_t drive, std::uint16_t sectors) {
  return transferHardDiskMbrArea(access, drive, DiskFunction::read, sectors);
}

Result writeMbrArea(DiskAccess& access, std::uint8_t drive, std::uint16_t sectors) {
  const Result result = transferHardDiskMbrArea(access, drive, DiskFunction::write, sectors);
  if (result) {
    const auto hardDisk = static_cast<std::uint8_t>(drive | kHardDiskBit);
    std::fprintf(access.console.out, " %s write Ok. \n", driveLabel(hardDisk).c_str());
  }
  return result;
}

Result writeFloppyMbrArea(DiskAccess& access, std::uint16_t sectors) {
  Result result = transferMbrArea(access, platform::kFloppyDrive, DiskFunction::write, sectors);
  // A diskette reports a media change once after a swap; the write is worth
  // one more try, no more.
  if (result == Result::biosStatus(static_cast<std::uint8_t>(platform::DiskStatus::diskChanged))) {
    std::fprintf(access.console.out, " FD(A:) write error %X(disk changed)  retry ...\n",
                 shownHex(result));
    result = transferMbrArea(access, platform::kFloppyDrive, DiskFunction::write, sectors);
  }
  if (!result) {
    std::fprintf(access.console.out, " FD(A:) write error %X \n", shownHex(result));
  } else {
    std::fprintf(access.console.out, " FD(A:) write Ok. \n");
  }
  return result;
}

std::int32_t lowestStartSector(std::span<const std::uint8_t> mbr, std::uint16_t cylinder,
                               std::uint16_t head, std::uint16_t sector) {
  ChsOrder lowest{cylinder, head, sector};
  for (std::size_t index = 0; index < kPartitionEntryCount; ++index) {
    const PartitionEntry entry = loadPartitionEntry(mbr, index);
    if (entry.type == kPartitionTypeEmpty) continue;
    lowest = std::min(lowest, orderOf(entry.start));  // an equal address keeps the current one
  }
  const auto [lowestCylinder, lowestHead, lowestSector] = lowest;
  if (lowestCylinder == 0 && lowestHead == 0) return lowestSector;
  return sector;
}

}  // namespace kavrex::tool

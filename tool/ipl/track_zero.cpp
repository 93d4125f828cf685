/*
 * Addresses a sector of the first track by a record and has the run's shared segment fill in its
 * data.
 */
#include "tool/ipl/track_zero.hpp"

#include "common/chs.hpp"
#include "tool/ipl/ipl_segment.hpp"

namespace kavrex::tool {

SectorRecordBytes trackZeroRecord(std::uint8_t drive, std::uint8_t sector) {
  SectorRecordHeader header;
  header.kind = sector == kMbrSectorNumber ? kKindMbr : kKindExtraMbrArea;
  header.chs = Chs{.cylinder = 0, .head = 0, .sector = sector};
  header.drive = drive;
  // Sector 1 gives LBA 0 and sector 14 gives 13; sector 0 would wrap around, so numbers start at
  // 1.
  header.lba = trackZeroLba(sector);
  SectorRecordBytes record{};
  storeRecordHeader(record, header);
  return record;
}

std::optional<SectorRecordBytes> readTrackZeroSector(Context& ctx, std::uint8_t drive, std::uint8_t sector) {
  SectorRecordBytes record = trackZeroRecord(drive, sector);
  if (!runSegment(ctx).readSectorRecord(record)) return std::nullopt;
  return record;
}

}  // namespace kavrex::tool

#include "tool/commands/disk_tables.hpp"

#include "tool/disk/drive_label.hpp"
#include "tool/ipl/ipl_segment.hpp"

namespace kavrex::tool {

std::optional<DriveScan> scanPartitionTables(Context& ctx, std::uint8_t drive) {
  DriveScan scan = ctx.iplSegment->scanDrive(drive);
  // An entry that did not return leaves no record at all; the segment has
  // said why.
  if (!scan.returned || scan.records.empty()) return std::nullopt;
  // The list alone would show an unreadable MBR as an empty one.
  if (scan.mbrUnreadable) {
    std::fprintf(ctx.console.out, " %s cannot read the MBR. \n", driveLabel(drive).c_str());
    return std::nullopt;
  }
  return scan;
}

void printTablesCutShort(std::FILE* out, std::uint8_t drive, std::size_t shownTables) {
  std::fprintf(out, " %s holds more partition tables: not all are shown, only the first %d \n",
               driveLabel(drive).c_str(), static_cast<int>(shownTables));
}

}  // namespace kavrex::tool

#include "tool/commands/disk_tables.hpp"

#include "tool/disk/drive_label.hpp"
#include "tool/ipl/ipl_segment.hpp"

namespace kavrex::tool {

std::optional<ScannedTables> scanPartitionTables(Context& ctx, std::uint8_t drive) {
  IplSegment& segment = ctx.iplSegment.get();
  ScannedTables tables;
  tables.records = segment.scanDrive(drive);
  // An entry that did not return leaves no record at all; the segment has
  // said why.
  if (tables.records.empty()) return std::nullopt;
  // The list alone would show an unreadable MBR as an empty one.
  if (segment.lastScanMbrUnreadable()) {
    std::fprintf(ctx.console.out, " %s cannot read the MBR. \n", driveLabel(drive).c_str());
    return std::nullopt;
  }
  tables.cutShort = segment.lastScanCutShort();
  return tables;
}

void printTablesCutShort(std::FILE* out, std::uint8_t drive, std::size_t shownTables) {
  std::fprintf(out, " %s holds more partition tables: not all are shown, only the first %d \n",
               driveLabel(drive).c_str(), static_cast<int>(shownTables));
}

}  // namespace kavrex::tool

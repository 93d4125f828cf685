#include "tool/commands/disk_tables.hpp"

#include "tool/disk/drive_label.hpp"
#include "tool/disk/file_block.hpp"
#include "tool/disk/mbr_area.hpp"
#include "tool/ipl/ipl_segment.hpp"

namespace kavrex::tool {

Result loadShownMbr(Context& ctx, const char* fileHeading, const char* driveHeading) {
  std::FILE* out = ctx.console.out;
  if (ctx.settings.fileName) {
    std::fprintf(out, fileHeading, ctx.settings.fileName->c_str());
    return loadFileBlock(ctx, *ctx.settings.fileName, kSectorBytes);
  }
  if (const Result read = readMbrArea(ctx, ctx.settings.drive); !read) return read;
  std::fprintf(out, driveHeading, driveLabel(ctx.settings.drive).c_str());
  return Result::success();
}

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

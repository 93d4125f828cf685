/*
 * Gathers partition tables and reports what is missing from them. scanPartitionTables runs the
 * segment's scan and traces its chains, and readAllTables builds on that result, adding the tables
 * of chains the scan leaves out. Gaps are kept as data next to the records (unread tables, loops,
 * a cut list), so reading and printing stay separate: the print functions at the end turn them
 * into lines.
 */
#include "tool/ipl/disk_tables.hpp"

#include <string>

#include "tool/disk/argument_file.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/file_block.hpp"
#include "tool/disk/mbr_area.hpp"
#include "tool/ipl/ipl_segment.hpp"
#include "tool/ipl/unfollowed_chains.hpp"
#include "tool/records/number_formats.hpp"

namespace kavrex::tool {

namespace {

void printTablesCutShort(std::FILE* out, std::uint8_t drive, std::size_t shownTables) {
  std::fprintf(out, " %s holds more partition tables: not all are shown, only the first %d \n",
               driveLabel(drive).c_str(), static_cast<int>(shownTables));
}

}  // namespace

Result loadShownMbr(Context& ctx, const char* fileHeading, const char* driveHeading) {
  std::FILE* out = ctx.console.out;
  // A file name takes precedence: settings.drive is then not read.
  if (ctx.settings.fileName) {
    std::fprintf(out, fileHeading, ctx.settings.fileName->c_str());
    const std::string& fileName = *ctx.settings.fileName;
    return loadFileBlock(ctx, *openFileToRead(ctx.settings, fileName), fileName, kSectorBytes);
  }
  if (const Result read = readMbrArea(ctx, ctx.settings.drive); !read) return read;
  std::fprintf(out, driveHeading, driveLabel(ctx.settings.drive).c_str());
  return Result::success();
}

std::optional<DriveScan> scanPartitionTables(Context& ctx, std::uint8_t drive) {
  DriveScan scan = runSegment(ctx).scanDrive(drive);
  // An entry that did not return leaves no record at all; the segment has
  // said why.
  if (!scan.returned || scan.records.empty()) return std::nullopt;
  // The list alone would show an unreadable MBR as an empty one.
  if (scan.mbrUnreadable) {
    std::fprintf(ctx.console.out, " %s cannot read the MBR. \n", driveLabel(drive).c_str());
    return std::nullopt;
  }
  // Traced only after the checks above, so the chains describe a list that has at least one record
  // and a readable MBR.
  scan.chains = traceTableChains(scan.records, kScanDriveSlots);
  return scan;
}

std::optional<AllTables> readAllTables(Context& ctx, std::uint8_t drive) {
  const std::optional<DriveScan> scan = scanPartitionTables(ctx, drive);
  if (!scan) return std::nullopt;
  AllTables tables;
  const auto shown = scan->shown();
  tables.records.assign(shown.begin(), shown.end());
  tables.unread = scan->chains.unread;
  // A loop is tested before the cut: the scan's cutShort is then ignored and the remaining chains
  // are still walked. A cut without a loop returns at once, keeping the scan's tables and unread
  // links but adding no further chains.
  if (scan->chains.loop) {
    tables.loops.push_back(scan->chains.loop->target);
  } else if (scan->cutShort) {
    tables.cutShort = true;
    return tables;
  }
  // The walk starts from the first record, the MBR, and may add only as many tables as there are
  // slots left: with 5 tables listed, kRecordListSlots - 5. The subtraction is unsigned, so the
  // list must not already be longer than the limit, or the allowance would wrap to a huge number.
  UnfollowedChains more = walkUnfollowedChains(runSegment(ctx), tables.records.front(),
                                               kRecordListSlots - tables.records.size());
  // Added behind the scan's own tables, so the MBR stays first in the list.
  tables.records.insert(tables.records.end(), more.records.begin(), more.records.end());
  tables.unread.insert(tables.unread.end(), more.unread.begin(), more.unread.end());
  tables.loops.insert(tables.loops.end(), more.loops.begin(), more.loops.end());
  // The scan was not cut, or its cut was put down to a loop, so the walk alone decides this flag.
  tables.cutShort = more.cutShort;
  return tables;
}

void printUnreadTable(std::FILE* out, std::uint8_t drive, const TableAddress& table) {
  std::fprintf(out, " %s cannot read the extended partition table at %d/%d/%d (LBA=%lu). \n",
               driveLabel(drive).c_str(), table.chs.cylinder, table.chs.head, table.chs.sector,
               shownSectors(table.lba));
}

void printTableLoop(std::FILE* out, std::uint8_t drive, const TableAddress& target) {
  std::fprintf(out,
               " %s the extended partition tables loop back to %d/%d/%d (LBA=%lu): the list ends there. \n",
               driveLabel(drive).c_str(), target.chs.cylinder, target.chs.head, target.chs.sector,
               shownSectors(target.lba));
}

// Unread tables come first, then at most one closing line. Two unread tables and a loop give three
// lines, even when cutShort is set as well.
void printListGaps(std::FILE* out, std::uint8_t drive, const DriveScan& tables) {
  for (const TableAddress& unread : tables.chains.unread) printUnreadTable(out, drive, unread);
  // A loop fills the list to its limit by itself: the loop, not the limit,
  // is what the list lacks.
  if (tables.chains.loop) {
    printTableLoop(out, drive, tables.chains.loop->target);
  } else if (tables.cutShort) {
    printTablesCutShort(out, drive, tables.records.size());
  }
}

}  // namespace kavrex::tool

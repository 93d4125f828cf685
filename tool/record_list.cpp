#include "tool/record_list.hpp"

#include "common/v2_layout.hpp"
#include "tool/ipl_segment.hpp"

namespace kavrex::tool {

namespace {

// What scanDriveEntry leaves in ScanDriveNo when the drive's MBR could not
// be read.
constexpr std::uint8_t kScanDriveFailed = 0xFF;

}  // namespace

std::optional<ScannedTables> scanPartitionTables(Context& ctx, std::uint8_t drive) {
  IplSegment& segment = ctx.iplSegment.get();
  ScannedTables tables;
  tables.records = segment.scanDrive(drive);
  // An entry that did not return leaves no record at all; the segment has
  // said why.
  if (tables.records.empty()) return std::nullopt;
  // The scan marks an unreadable MBR and a cut-short list only in its own
  // variables: its list would show the first as an empty MBR.
  const platform::Pc& pc = segment.pc();
  if (pc.read8(kIplSegment, v2::ScanDriveNo) == kScanDriveFailed) {
    std::fprintf(ctx.console.out, " %s cannot read the MBR. \n", driveLabel(drive).c_str());
    return std::nullopt;
  }
  tables.cutShort = pc.read8(kIplSegment, v2::ScanOverflow) != 0;
  return tables;
}

void printTablesCutShort(std::FILE* out, std::uint8_t drive, std::size_t shownTables) {
  std::fprintf(out, " %s holds more partition tables: not all are shown, only the first %d \n",
               driveLabel(drive).c_str(), static_cast<int>(shownTables));
}

}  // namespace kavrex::tool

#pragma once
// The checking pass of tohdd: what a backup file holds, gathered record by
// record, and the checks that decide whether it may be restored to the
// target disk at all (errors) or only after a second thought (warnings).

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "common/sector_record.hpp"
#include "tool/disk/reported_geometry.hpp"
#include "tool/records/record_class.hpp"

namespace kavrex::tool {

// The class the questions of a restore offer a record in: a record of kind
// 05h is an extension table wherever it lies (a table on a 1 MiB boundary is
// not at head 0, sector 1, and must still be offered); otherwise the
// record-class rule decides (record_class.hpp). A record is written when its
// class is chosen and it carries that class's kind (kindOfClass).
RecordClass restoreClassOf(std::span<const std::uint8_t> record);

// Gathered over every record of the file.
struct RestoreSurvey {
  std::array<int, kRecordClassCount> classCounts{};
  int records = 0;
  int foreignDriveRecords = 0;  // drive byte not the target's
  std::uint8_t lowestDrive = 0xFF;
  std::uint8_t highestDrive = 0x00;
  int lastAreaSector = 0;   // highest sector of a record on cylinder 0 head 0
  int firstPartSector = 0;  // highest start or end sector on cylinder 0 head 0 of a used entry
  // A partition table of the file at an address where the disk holds none
  // now (see surveyRecord).
  bool nonBackuppedTable = false;

  int count(RecordClass recordClass) const {
    return classCounts[static_cast<std::size_t>(recordClass)];
  }
};

// Adds one record of the file. `diskTables` are the target's tables as its
// scan found them now. A partition-table record of the file counts as
// non-backupped when no table of the disk sits at the address the restore
// would write it to: the same C/H/S bytes and the same LBA on the target
// drive (the drive byte is replaced by the target's when written, so the
// file's own drive byte does not take part; a differing drive has its own
// warning).
void surveyRecord(RestoreSurvey& survey, std::span<const std::uint8_t> record,
                  std::uint8_t targetDrive, std::span<const SectorRecordBytes> diskTables);

struct CheckOutcome {
  bool error = false;
  bool warning = false;
};

// The six checks in their order, each printing its E: or W: line. `file`
// is the backup's geometry (header bytes 10-13), `target` the drive's.
CheckOutcome runRestoreChecks(std::FILE* out, const RestoreSurvey& survey,
                              const std::string& fileName, const ReportedGeometry& file,
                              std::uint8_t targetDrive, const ReportedGeometry& target);

}  // namespace kavrex::tool

/*
 * Gathers figures about a backup's records, then judges from them whether the backup fits the
 * target drive. surveyRecord takes one record at a time and adds it to the survey;
 * runRestoreChecks reads the totals, so it belongs after the last record. A failed check prints
 * its line and does not stop the later ones, so one run shows all the problems found. Errors and
 * warnings are flagged apart in the outcome that goes back to the caller.
 */
#include "tool/records/tohdd_checks.hpp"

#include <algorithm>

#include "common/partition_entry.hpp"
#include "tool/disk/drive_label.hpp"

namespace kavrex::tool {

namespace {

bool onTrackZero(const Chs& chs) { return chs.cylinder == 0 && chs.head == 0; }

bool diskHoldsTableAt(std::span<const SectorRecordBytes> diskTables, const Chs& chs,
                      std::uint32_t lba) {
  // Both addresses must match: a table at the same LBA under another C/H/S counts as a different
  // one.
  return std::any_of(diskTables.begin(), diskTables.end(), [&](const SectorRecordBytes& table) {
    return recordChs(table) == chs && recordLba(table) == lba;
  });
}

// The entries of a used partition that start or end on cylinder 0 head 0
// raise firstPartSector: the extraMBR area must end before them.
void raiseFirstPartSector(RestoreSurvey& survey, std::span<const std::uint8_t> sector) {
  for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
    const PartitionEntry entry = loadPartitionEntry(sector, i);
    if (entry.type == kPartitionTypeEmpty) continue;
    for (const Chs& chs : {entry.start, entry.end}) {
      if (onTrackZero(chs)) survey.firstPartSector = std::max<int>(survey.firstPartSector, chs.sector);
    }
  }
}

}  // namespace

RecordClass restoreClassOf(std::span<const std::uint8_t> record) {
  // The kind goes first because an extended table need not lie at head 0 sector 1. One at 0/32/33,
  // for example, would be classed as other by its address.
  if (recordKind(record) == kKindExtendedTable) return RecordClass::extensionTable;
  return recordClassAt(record);
}

void surveyRecord(RestoreSurvey& survey, std::span<const std::uint8_t> record,
                  std::uint8_t targetDrive, std::span<const SectorRecordBytes> diskTables) {
  ++survey.records;
  const std::uint8_t drive = recordDrive(record);
  if (drive != targetDrive) ++survey.foreignDriveRecords;
  survey.lowestDrive = std::min(survey.lowestDrive, drive);
  survey.highestDrive = std::max(survey.highestDrive, drive);

  const Chs chs = recordChs(record);
  // The MBR counts here too: records at 0/0/1 and 0/0/17 leave 17, and 0 means that no record lies
  // on this track.
  if (onTrackZero(chs)) survey.lastAreaSector = std::max<int>(survey.lastAreaSector, chs.sector);
  // The enumerator's value is the index, so classCounts needs a slot for each RecordClass.
  ++survey.classCounts[static_cast<std::size_t>(restoreClassOf(record))];

  // Other records hold no entries to read and no table to look for on the disk.
  if (!isPartitionTableKind(recordKind(record))) return;
  raiseFirstPartSector(survey, recordData(record));
  if (!diskHoldsTableAt(diskTables, chs, recordLba(record))) survey.nonBackuppedTable = true;
}

CheckOutcome runRestoreChecks(std::FILE* out, const RestoreSurvey& survey,
                              const std::string& fileName, const ReportedGeometry& file,
                              std::uint8_t targetDrive, const ReportedGeometry& target) {
  CheckOutcome outcome;
  const DriveLabel targetLabel = driveLabel(targetDrive);
  if (file != target) {
    std::fprintf(out, " E:do not match C/H/S size %s(%d/%d/%d) and %s(%d/%d/%d)\n",
                 fileName.c_str(), file.lastCylinder, file.lastHead, file.sectorsPerTrack,
                 targetLabel.c_str(), target.lastCylinder, target.lastHead,
                 target.sectorsPerTrack);
    outcome.error = true;
  }
  // Without records the two drive bounds still have their starting values, which say nothing about
  // the file.
  if (survey.records > 0 && survey.lowestDrive != survey.highestDrive) {
    std::fprintf(out, " E:multi drive data in '%s' \n", fileName.c_str());
    outcome.error = true;
  }
  if (survey.foreignDriveRecords > 0) {
    std::fprintf(out, " W:do not match tofile backup(%s) and backup(%s) \n",
                 driveLabel(survey.highestDrive).c_str(), targetLabel.c_str());
    outcome.warning = true;
  }
  // Sectors count from 1, so the last sector's number is also the track length it needs: 63 fits a
  // target with 63 sectors per track and fails on one with 32.
  if (survey.lastAreaSector > target.sectorsPerTrack) {
    std::fprintf(out, " E:do not restore extraMBR sectors backup(%d sectors) to %s(%d sectors)\n",
                 survey.lastAreaSector, targetLabel.c_str(), target.sectorsPerTrack);
    outcome.error = true;
  }
  // Without a partition on the first track the area may fill the track the
  // backup came from.
  const int firstPartSector =
      survey.firstPartSector != 0 ? survey.firstPartSector : file.sectorsPerTrack;
  if (survey.lastAreaSector > 0 && survey.lastAreaSector > firstPartSector) {
    std::fprintf(out, " E:overrapped restore extraMBR and restore first partition \n");
    outcome.error = true;
  }
  if (survey.nonBackuppedTable) {
    std::fprintf(out, " W:restore non-backupped partition table \n");
    outcome.warning = true;
  }
  return outcome;
}

}  // namespace kavrex::tool

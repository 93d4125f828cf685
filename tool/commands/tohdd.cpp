#include "tool/commands/tohdd.hpp"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/drive_map.hpp"
#include "tool/disk/argument_file.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/file_block.hpp"
#include "tool/disk/held_writes.hpp"
#include "tool/disk/mbr_area.hpp"
#include "tool/disk/reported_geometry.hpp"
#include "tool/disk/write_preparation.hpp"
#include "tool/ipl/copy_file.hpp"
#include "tool/ipl/disk_tables.hpp"
#include "tool/ipl/ipl_segment.hpp"
#include "tool/ipl/target_line.hpp"
#include "tool/records/backup_file.hpp"
#include "tool/records/mounted_partitions.hpp"
#include "tool/records/number_formats.hpp"
#include "tool/records/record_check.hpp"
#include "tool/records/tohdd_checks.hpp"
#include "tool/run/prompt.hpp"
#include "tool/run/result.hpp"

namespace kavrex::tool {

namespace {


// Above this LBA (or on the 1023 marker cylinder) a sector is reached
// through the extensions, and its line says which LBA it is.
constexpr std::uint32_t kChsReachLimitHigh = 0xFF;

constexpr std::array<const char*, kRecordClassCount> kClassQuestions = {
    " restore MBR ? ",
    " restore extension partition tables ? ",
    " restore extraMBR sectors ? ",
    " restore other sectors ? ",
};

// The backup's header and records, read once: the write pass writes exactly
// the records the checks saw.
struct BackupContent {
  BackupHeaderBytes header{};
  bool headerRead = false;
  std::vector<SectorRecordBytes> records;
  // The bytes of a last record cut short (a copy whose file system filled
  // up or whose writer was killed); 0 when the file ends with a whole one.
  std::size_t tornBytes = 0;
};

std::optional<BackupContent> readBackup(Context& ctx, const std::string& fileName) {
  BackupReader reader(openFileToRead(ctx.settings, fileName));
  if (!reader.isOpen()) {
    printCannotOpen(ctx.console, fileName, reader.openFailure());
    return std::nullopt;
  }
  BackupContent content;
  content.headerRead = reader.readHeader(content.header);
  if (!content.headerRead) return content;
  SectorRecordBytes record{};
  while (reader.readRecord(record)) content.records.push_back(record);
  content.tornBytes = reader.tornBytes();
  return content;
}

// The whole records before it are restored as any others; the torn one
// cannot be, and the run ends with 1 once the rest is restored.
void printTornRecord(std::FILE* out, const std::string& fileName, const BackupContent& backup) {
  std::fprintf(out,
               " file '%s' ends in a torn record: record %d holds %d of %d bytes and is not "
               "restored. \n",
               fileName.c_str(), static_cast<int>(backup.records.size() + 1),
               static_cast<int>(backup.tornBytes), static_cast<int>(kSectorRecordBytes));
}

// The disk's tables now, those a backup keeps; an MBR that cannot be read
// (said so by the scan) leaves none to compare with.
RecordList currentTables(Context& ctx, std::uint8_t drive) {
  std::optional<AllTables> tables = readAllTables(ctx, drive);
  return tables ? std::move(tables->records) : RecordList{};
}

void printAddress(std::FILE* out, const SectorRecordBytes& record) {
  const Chs chs = recordChs(record);
  const std::uint32_t lba = recordLba(record);
  const std::uint32_t high = lba >> 16;
  const bool beyondChs = chs.cylinder >= 1023 || high > kChsReachLimitHigh ||
                         (high == kChsReachLimitHigh && (lba & 0xFFFF) != 0);
  if (beyondChs) {
    std::fprintf(out, "%d/%d/%d (LBA=%lu) ", chs.cylinder, chs.head, chs.sector,
                 shownSectors(lba));
  } else {
    std::fprintf(out, "%d/%d/%d ", chs.cylinder, chs.head, chs.sector);
  }
  std::fprintf(out, " ");
}

// The classes the user chose; none when every question got a no.
using ChosenClasses = std::array<bool, kRecordClassCount>;

std::optional<ChosenClasses> askClasses(Context& ctx, const RestoreSurvey& survey) {
  ChosenClasses chosen{};
  bool any = false;
  for (std::size_t c = 0; c < kRecordClassCount; ++c) {
    if (survey.classCounts[c] == 0) continue;
    chosen[c] = askYesNo(ctx, kClassQuestions[c]);
    any = any || chosen[c];
  }
  if (!any) return std::nullopt;
  return chosen;
}

// The questions counted the records by class, so the writes choose by the
// same class: nothing is written under a question that was not asked. The
// record check has made each record's kind the kind of its class.
bool isChosen(const ChosenClasses& chosen, std::span<const std::uint8_t> record) {
  return chosen[static_cast<std::size_t>(restoreClassOf(record))];
}

// Every record must pass the record check before anything is asked; the
// failing ones are named.
bool recordsConsistent(Context& ctx, const BackupContent& backup) {
  const std::vector<FaultyRecord> faults =
      faultyRecords(backup.records, backupHeaderGeometry(backup.header));
  if (!printFaultyRecords(ctx.console.out, faults)) return true;
  std::fprintf(ctx.console.out, "data or operation error.\n");
  return false;
}

// A restore that would move, resize or re-type a mounted partition (or a
// swap area in use, "[swap]") is refused with the mount named; the drive map has already warned of every
// mount, and a restore that leaves them in place goes on.
bool leavesMountsInPlace(Context& ctx, std::uint8_t drive, const RecordList& diskTables,
                         const BackupContent& backup) {
  const std::vector<platform::Mount> mounts = ctx.disk.drives().mounts(drive);
  const std::vector<platform::Mount> changed =
      mountsTheRestoreChanges(mounts, diskTables, backup.records);
  for (const platform::Mount& mount : changed) {
    std::fprintf(ctx.console.out,
                 " E:%s is mounted on %s: the restore would change its start, size or type \n",
                 mount.source.c_str(), mount.mountPoint.c_str());
  }
  if (changed.empty()) return true;
  std::fprintf(ctx.console.out, "data or operation error.\n");
  return false;
}

struct WritePass {
  bool failed = false;
  // Something beyond the extraMBR area reached the disk: a table may have
  // changed under the kernel's feet.
  bool tablesWritten = false;
};

// The chosen records in file order, each addressed to the target drive.
std::vector<SectorRecordBytes> chosenRecords(Context& ctx, const std::vector<SectorRecordBytes>& records,
                                             const ChosenClasses& chosen) {
  std::vector<SectorRecordBytes> picked;
  picked.reserve(records.size());
  for (SectorRecordBytes record : records) {
    record[kRecordDriveOffset] = ctx.settings.drive;
    if (isChosen(chosen, record)) picked.push_back(record);
  }
  return picked;
}

// The write pass, in file order. Every chosen sector's old content is in
// the synced copy (if any) before the first write; the writes are flushed
// once, at the end. A failed write stops every later one.
WritePass writeRecords(Context& ctx, const std::vector<SectorRecordBytes>& picked,
                       std::optional<CopyFile>& copy) {
  WritePass pass;
  std::FILE* out = ctx.console.out;
  const std::uint8_t drive = ctx.settings.drive;
  const DriveLabel label = driveLabel(drive);
  const std::vector<SectorCopy> copies = copy ? CopySectors(ctx, *copy, picked) : std::vector<SectorCopy>{};
  // A sector missing from the copy could not be put back: after one failed
  // copy nothing is written.
  pass.failed = !allCopied(copies);
  HeldWrites held(ctx.disk.drives());
  for (std::size_t i = 0; i < picked.size(); ++i) {
    const SectorRecordBytes& record = picked[i];
    printAddress(out, record);
    if (copy) printSectorCopy(ctx, drive, copies[i]);
    if (!pass.failed && !ctx.settings.buOnly) {
      std::fprintf(out, "restore to %s", label.c_str());
      if (runSegment(ctx).writeSectorRecord(record)) {
        pass.tablesWritten = pass.tablesWritten || recordKind(record) != kKindExtraMbrArea;
      } else {
        std::fprintf(out, "\n cannot restore to %s. ", label.c_str());
        pass.failed = true;
      }
    }
    std::fprintf(out, "\n");
  }
  if (!held.flush(drive)) {  // the host's reason is on standard error
    std::fprintf(out, " cannot restore to %s. \n", label.c_str());
    pass.failed = true;
  }
  return pass;
}

// A host disk's kernel learns of the restored tables at once; a busy disk
// or a failed re-read is said by the drive map, and the restore stands.
void rereadTables(Context& ctx, std::uint8_t drive) {
  ctx.disk.rereadPartitionTables(drive);
}

Result restoreMbrImage(Context& ctx, const std::string& fileName) {
  const std::uint8_t drive = ctx.settings.drive;
  if (!prepareToWrite(ctx, drive)) return Result::failed();
  std::fprintf(ctx.console.out, " restore file '%s' to %s IPL \n", fileName.c_str(),
               driveLabel(drive).c_str());
  printTargetLine(ctx, drive);
  if (!askYesNo(ctx, " sure ")) return Result::success();
  if (!loadFileBlock(ctx, *openFileToRead(ctx.settings, fileName), fileName, kSectorBytes)) {
    return Result::failed();
  }
  if (!writeMbrArea(ctx, drive)) return Result::failed();
  rereadTables(ctx, drive);
  return Result::success();
}

Result restoreBackupFile(Context& ctx, const std::string& fileName) {
  std::FILE* out = ctx.console.out;
  const std::uint8_t drive = ctx.settings.drive;
  const DriveLabel label = driveLabel(drive);
  if (!ctx.settings.buOnly && !prepareToWrite(ctx, drive)) return Result::failed();
  std::fprintf(out, " restore file '%s' to %s \n", fileName.c_str(), label.c_str());
  std::fprintf(out, " check restore file and %s ...\n", label.c_str());
  const std::optional<BackupContent> backup = readBackup(ctx, fileName);
  if (!backup) return Result::failed();
  if (!recordsConsistent(ctx, *backup)) return Result::failed();
  printTargetLine(ctx, drive);
  if (!askYesNo(ctx, " ready ? ")) return Result::success();

  const RecordList diskTables = currentTables(ctx, drive);
  RestoreSurvey survey;
  for (const SectorRecordBytes& record : backup->records) {
    surveyRecord(survey, record, drive, diskTables);
  }
  std::fprintf(out, "\n");
  ReportedGeometry target;
  if (!getGeometry(ctx, drive, target)) return Result::failed();
  const CheckOutcome checks = runRestoreChecks(out, survey, fileName,
                                               backupHeaderGeometry(backup->header), drive, target);
  if (checks.error || checks.warning) std::fprintf(out, "\n");
  if (checks.warning) {
    std::fprintf(out, "warning. restore invalid ipl and partition tables. all data damage to %s.\n",
                 label.c_str());
  }
  if (checks.error) {
    std::fprintf(out, "data or operation error.\n");
    return Result::failed();
  }
  if (!leavesMountsInPlace(ctx, drive, diskTables, *backup)) return Result::failed();
  if (backup->tornBytes > 0) printTornRecord(out, fileName, *backup);

  std::fprintf(out, "\n");
  if (!ctx.settings.buOnly) std::fprintf(out, " restore to %s.\n", label.c_str());
  const std::optional<std::string>& copyName = ctx.settings.buFileName;
  if (copyName) std::fprintf(out, " (backup to %s)\n", copyName->c_str());
  const std::optional<ChosenClasses> chosen = askClasses(ctx, survey);
  if (!chosen) return Result::success();
  std::fprintf(out, " restore '%s' to %s start.\n", fileName.c_str(), label.c_str());
  std::fflush(out);
  if (!askYesNo(ctx, " sure ? ")) return Result::success();
  const std::vector<SectorRecordBytes> picked = chosenRecords(ctx, backup->records, *chosen);
  if (!ctx.settings.buOnly && !unchangedSinceRead(ctx, drive, picked)) return Result::failed();

  std::optional<CopyFile> copy;
  if (copyName) copy = OpenCopyFile(ctx, *copyName, drive);
  const bool runFailed = !backup->headerRead || (copyName && !copy);
  std::fprintf(out, "\n");
  if (runFailed) {
    finishCopyFile(ctx, copy, drive);
    return Result::failed();
  }
  const WritePass pass = writeRecords(ctx, picked, copy);
  finishCopyFile(ctx, copy, drive);
  if (pass.tablesWritten) rereadTables(ctx, drive);
  // The torn record's sector is not back as it was.
  return pass.failed || backup->tornBytes > 0 ? Result::failed() : Result::success();
}

}  // namespace

int commandTohdd(Context& ctx) {
  const std::string& fileName = ctx.settings.fileName.value();
  const Result restored = ctx.settings.iplType == IplType::v1 ? restoreMbrImage(ctx, fileName)
                                                             : restoreBackupFile(ctx, fileName);
  return exitCodeOneOnFailure(restored);
}

}  // namespace kavrex::tool

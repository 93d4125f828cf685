#include "tool/commands/tofile.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "tool/disk/chs_run.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/file_block.hpp"
#include "tool/disk/mbr_area.hpp"
#include "tool/disk/reported_geometry.hpp"
#include "tool/disk/staged_file.hpp"
#include "tool/disk/stdio_file.hpp"
#include "tool/ipl/disk_tables.hpp"
#include "tool/ipl/ipl_segment.hpp"
#include "tool/records/backup_file.hpp"
#include "tool/run/prompt.hpp"
#include "tool/run/result.hpp"

namespace kavrex::tool {

namespace {

constexpr const char* kWriteError = " file '%s' write error %d. ";

void warnIfExists(std::FILE* out, const std::string& fileName) {
  std::error_code ignored;
  if (std::filesystem::exists(fileName, ignored)) {
    std::fprintf(out, " ( Warning: %s already exist. )\n", fileName.c_str());
  }
}

// The backup file as it is built: the records gather in memory and go to
// the staged file in one write at the end (then its one sync and rename).
// The first failure, of a disk read or of the file, is what the final
// message reports.
class BackupWriting {
 public:
  explicit BackupWriting(const std::string& fileName) : file_(fileName) {}

  bool opened() const { return file_.isOpen(); }
  int openErrno() const { return file_.error(); }
  const std::optional<std::string>& refusal() const { return file_.refusal(); }
  bool failed() const { return errorNumber_ != 0; }

  void write(std::span<const std::uint8_t> bytes) {
    if (!failed()) content_.insert(content_.end(), bytes.begin(), bytes.end());
  }
  // A sector the disk would not give; the sector layer has said which.
  void diskFailed() {
    if (!failed()) errorNumber_ = EIO;
  }
  // Puts the backup in place; false when anything failed.
  bool finish() {
    if (!failed() && !file_.write(content_)) errorNumber_ = file_.error();
    if (!failed() && !file_.commit()) errorNumber_ = file_.error();
    return !failed();
  }
  int errorNumber() const { return errorNumber_; }

 private:
  StagedFile file_;
  std::vector<std::uint8_t> content_;
  int errorNumber_ = 0;
};

Result tofileV1(Context& ctx, const std::string& fileName) {
  const std::uint8_t drive = ctx.settings.drive;
  std::fprintf(ctx.console.out, " backup %s IPL to file '%s' \n", driveLabel(drive).c_str(),
               fileName.c_str());
  warnIfExists(ctx.console.out, fileName);
  if (!askYesNo(ctx, " sure ")) return Result::success();
  if (const Result read = readMbrArea(ctx, drive); !read) return read;
  return saveFileBlock(ctx, fileName, kSectorBytes);
}

// The lines for what the backup lacks of the disk's tables: each linked
// table that could not be read, each chain that loops (kept once round,
// which holds every table it reaches).
void printMissingTables(std::FILE* out, std::uint8_t drive, const AllTables& tables) {
  for (const TableAddress& unread : tables.unread) printUnreadTable(out, drive, unread);
  for (const TableAddress& loop : tables.loops) printTableLoop(out, drive, loop);
}

// Sectors 2 .. areaEnd of cylinder 0, head 0, one record each, in order:
// up to the first partition's first sector when it starts on that track,
// else the whole track. The first sector that cannot be read ends it.
void writeExtraMbrArea(Context& ctx, std::uint8_t drive, const ReportedGeometry& geometry,
                       BackupWriting& backup) {
  const auto mbr = std::span(ctx.buffer.bytes).first(kSectorBytes);
  if (!transferSectors(ctx, drive, 0, 0, 1, 1, mbr, DiskFunction::read)) {
    backup.diskFailed();
    return;
  }
  const std::int32_t areaEnd = lowestStartSector(mbr, geometry.lastCylinder, geometry.lastHead,
                                                 geometry.sectorsPerTrack);
  for (std::int32_t sector = 2; sector <= areaEnd && !backup.failed(); ++sector) {
    SectorRecordHeader header;
    header.kind = kKindExtraMbrArea;
    header.chs = Chs{.cylinder = 0, .head = 0, .sector = static_cast<std::uint8_t>(sector)};
    header.drive = drive;
    header.lba = static_cast<std::uint32_t>(sector - 1);
    SectorRecordBytes record{};
    storeRecordHeader(record, header);
    if (!transferSectors(ctx, drive, 0, 0, header.chs.sector, 1,
                         recordData(std::span<std::uint8_t>(record)), DiskFunction::read)) {
      backup.diskFailed();
      return;
    }
    backup.write(record);
  }
}

Result tofileV2(Context& ctx, const std::string& fileName) {
  const std::uint8_t drive = ctx.settings.drive;
  std::FILE* out = ctx.console.out;
  std::fprintf(out, " backup %s partition-tables and IPL-code to file '%s' \n",
               driveLabel(drive).c_str(), fileName.c_str());
  warnIfExists(out, fileName);
  if (!askYesNo(ctx, " sure ")) return Result::success();

  BackupWriting backup(fileName);
  if (!backup.opened()) {
    printSaveFailure(ctx.console, kFileCannotOpen, fileName, backup.refusal(), backup.openErrno());
    return Result::failed();
  }
  ReportedGeometry headerGeometry;  // zeros when the drive does not answer
  getGeometry(ctx, drive, headerGeometry);
  backup.write(makeBackupHeader(headerGeometry));

  const std::optional<AllTables> tables = readAllTables(ctx, drive);
  if (!tables) {
    std::fprintf(out, " file '%s' not written. \n", fileName.c_str());
    return Result::failed();
  }
  // A backup that holds only some of the tables would restore a disk
  // without the partitions of the rest.
  if (tables->cutShort) {
    std::fprintf(out,
                 " %s holds more partition tables than a backup keeps (%d): file '%s' not "
                 "written. \n",
                 driveLabel(drive).c_str(), static_cast<int>(kRecordListSlots), fileName.c_str());
    return Result::failed();
  }
  printMissingTables(out, drive, *tables);
  for (const SectorRecordBytes& record : tables->records) backup.write(record);

  if (!backup.failed()) {
    ReportedGeometry geometry;
    if (!getGeometry(ctx, drive, geometry)) return Result::failed();
    writeExtraMbrArea(ctx, drive, geometry, backup);
  }
  if (!backup.finish()) {
    printSaveFailure(ctx.console, kWriteError, fileName, backup.refusal(), backup.errorNumber());
    return Result::failed();
  }
  std::fprintf(out, " file '%s' write Ok. \n", fileName.c_str());
  // The file is sound, but a restore from it cannot give back the tables
  // it could not read: a script must not take it for the whole disk.
  return tables->unread.empty() ? Result::success() : Result::failed();
}

}  // namespace

int commandTofile(Context& ctx) {
  const std::string& fileName = ctx.settings.fileName.value();
  // V1 ends with the BIOS status of a failed MBR read, as the installs do.
  if (ctx.settings.iplType == IplType::v1) return exitCodeOf(tofileV1(ctx, fileName));
  return exitCodeOneOnFailure(tofileV2(ctx, fileName));
}

}  // namespace kavrex::tool

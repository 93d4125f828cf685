#include "tool/commands/dump.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tool/disk/argument_file.hpp"
#include "tool/ipl/disk_tables.hpp"
#include "tool/records/backup_file.hpp"
#include "tool/records/hex_dump.hpp"
#include "tool/records/number_formats.hpp"
#include "tool/records/record_check.hpp"

namespace kavrex::tool {

namespace {

Result dumpOneSector(Context& ctx) {
  const Result loaded = loadShownMbr(ctx, "dump file '%s' MBR area\n", "%s MBR area\n");
  if (!loaded) return loaded;
  hexDump(ctx.console.out, std::span<const std::uint8_t>(ctx.buffer.bytes).first(kSectorBytes));
  return Result::success();
}

// Every record of the file, of any kind. A file that vanished since the
// file check is a failure, not an empty dump.
// A record that a restore would refuse is named after the dump, and the
// dump fails.
Result dumpBackupFile(Context& ctx, const std::string& fileName) {
  RecordList everyRecord;
  BackupHeaderBytes header{};
  const Result read = readBackupRecords(ctx, openFileToRead(ctx.settings, fileName), fileName,
                                        [&](std::span<const std::uint8_t> record) {
    std::ranges::copy(record, everyRecord.emplace_back().begin());
    const Chs chs = recordChs(record);
    std::fprintf(ctx.console.out, "%s %d/%d/%d/%lu %s\n", fileName.c_str(), chs.cylinder,
                 chs.head, chs.sector, shownSectors(recordLba(record)), areaTag(chs));
    hexDump(ctx.console.out, recordData(record));
  }, &header);
  const std::vector<FaultyRecord> faults = faultyRecords(everyRecord, backupHeaderGeometry(header));
  if (printFaultyRecords(ctx.console.out, faults)) return Result::failed();
  return read;
}

// The MBR and the extended tables the V2 block's scan of the disk reads. A
// list that is not the whole disk is dumped as far as it goes and then said
// to be incomplete, as view says it.
Result dumpDiskRecords(Context& ctx) {
  const std::uint8_t drive = ctx.settings.drive;
  const std::optional<DriveScan> tables = scanPartitionTables(ctx, drive);
  if (!tables) return Result::failed();
  dumpRecordList(ctx.console.out, tables->shown());
  printListGaps(ctx.console.out, drive, *tables);
  return Result::success();
}

Result dumpRecords(Context& ctx) {
  if (ctx.settings.fileName) return dumpBackupFile(ctx, *ctx.settings.fileName);
  return dumpDiskRecords(ctx);
}

}  // namespace

const char* areaTag(const Chs& chs) {
  if (chs.cylinder != 0 || chs.head != 0) return "";
  return chs.sector == 1 ? "MBR area" : "extraMBR area";
}

void dumpRecordList(std::FILE* out, std::span<const SectorRecordBytes> records) {
  for (const SectorRecordBytes& record : records) {
    if (recordKind(record) == kKindEnd) break;
    const Chs chs = recordChs(record);
    const std::uint32_t lba = recordLba(record);
    std::fprintf(out, "HDD#%d  C/H/S=%d/%d/%d LBA=%lu(%luM) %s \n", recordDrive(record) - 0x7F,
                 chs.cylinder, chs.head, chs.sector, shownSectors(lba),
                 shownMegabytes(lba), areaTag(chs));
    hexDump(out, recordData(std::span<const std::uint8_t>(record)));
  }
}

int commandDump(Context& ctx) {
  const bool oneSector = ctx.settings.iplType == IplType::v1;
  return exitCodeOneOnFailure(oneSector ? dumpOneSector(ctx) : dumpRecords(ctx));
}

}  // namespace kavrex::tool

#include "tool/commands/dump.hpp"

#include <optional>
#include <string>

#include "tool/commands/disk_tables.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/file_block.hpp"
#include "tool/disk/mbr_area.hpp"
#include "tool/records/backup_file.hpp"
#include "tool/records/hex_dump.hpp"
#include "tool/records/number_formats.hpp"

namespace kavrex::tool {

namespace {

int dumpOneSector(Context& ctx) {
  std::FILE* out = ctx.console.out;
  if (ctx.settings.fileName) {
    std::fprintf(out, "dump file '%s' MBR area\n", ctx.settings.fileName->c_str());
    if (loadFileBlock(ctx, *ctx.settings.fileName, kSectorBytes) != 0) return 1;
  } else {
    if (readMbrArea(ctx, ctx.settings.drive) != 0) return 1;
    std::fprintf(out, "%s MBR area\n", driveLabel(ctx.settings.drive).c_str());
  }
  hexDump(out, std::span<const std::uint8_t>(ctx.buffer.bytes).first(kSectorBytes));
  return 0;
}

// Every record of the file, of any kind, read one at a time through the
// sector buffer; a record cut short ends the dump.
int dumpBackupFile(Context& ctx, const std::string& fileName) {
  BackupReader reader(fileName);
  if (!reader.isOpen()) {
    printCannotOpen(ctx.console, fileName, reader.openFailure());
    return 1;  // the file vanished since the file check: a failure, not an empty dump
  }
  BackupHeaderBytes header{};
  if (!reader.readHeader(header)) return 0;
  const auto record = std::span(ctx.buffer.bytes).first<kSectorRecordBytes>();
  while (reader.readRecord(record)) {
    const Chs chs = recordChs(record);
    std::fprintf(ctx.console.out, "%s %d/%d/%d/%lu %s\n", fileName.c_str(), chs.cylinder,
                 chs.head, chs.sector, shownSectors(recordLba(record)), areaTag(chs));
    hexDump(ctx.console.out, recordData(std::span<const std::uint8_t>(record)));
  }
  return 0;
}

// The MBR and the extended tables the V2 block's scan of the disk reads. A
// list that is not the whole disk is dumped as far as it goes and then said
// to be incomplete, as view says it.
int dumpDiskRecords(Context& ctx) {
  const std::uint8_t drive = ctx.settings.drive;
  const std::optional<ScannedTables> tables = scanPartitionTables(ctx, drive);
  if (!tables) return 1;
  dumpRecordList(ctx.console.out, tables->shown());
  printListGaps(ctx.console.out, drive, *tables);
  return 0;
}

int dumpRecords(Context& ctx) {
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
  if (ctx.settings.iplType == IplType::v1) return dumpOneSector(ctx);
  return dumpRecords(ctx);
}

}  // namespace kavrex::tool

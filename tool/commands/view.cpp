#include "tool/commands/view.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/partition_entry.hpp"
#include "tool/disk/argument_file.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/ipl/disk_tables.hpp"
#include "tool/records/backup_file.hpp"
#include "tool/records/geometry_check.hpp"
#include "tool/records/number_formats.hpp"
#include "tool/records/partition_types.hpp"
#include "tool/records/record_check.hpp"
#include "tool/records/table_notes.hpp"

namespace kavrex::tool {

namespace {

constexpr const char* kOneSectorHeading =
    "# ID A Hed Sec  Cyl Hed Sec  Cyl      Bgn(Mega)     Size(Mega) type\n";
constexpr const char* kRecordListHeading =
    " # ID A  Cyl Hed Sec Cyl Hed Sec      Bgn( Mega)       Size( Mega)";

// viewall lists the other sectors of a backup file by address, this many to
// a line.
constexpr int kAddressesPerLine = 5;

void printOneSectorRow(std::FILE* out, int number, const PartitionEntry& entry) {
  std::fprintf(out, "%1d ", number);
  std::fprintf(out, "%2.2X ", entry.type);
  if (entry.bootFlag == kBootFlagActive) {
    std::fputs("A ", out);
  } else if (entry.bootFlag == kBootFlagInactive) {
    std::fputs("  ", out);
  } else {
    std::fprintf(out, "%2.2X", entry.bootFlag);
  }
  std::fprintf(out, "%3d %3d %4d ", entry.start.head, entry.start.sector, entry.start.cylinder);
  std::fprintf(out, "%3d %3d %4d ", entry.end.head, entry.end.sector, entry.end.cylinder);
  std::fprintf(out, "%8lu(%4lu) ", shownSectors(entry.startLba), shownMegabytes(entry.startLba));
  std::fprintf(out, "%8lu(%4lu) ", shownSectors(entry.sizeSectors),
               shownMegabytes(entry.sizeSectors));
  const PartitionTypeLabel label = partitionTypeLabel(entry.type, kHiddenMarkOneSector);
  std::fprintf(out, "%s%s", label.name, label.mark);
  std::fputs("\n", out);
}

void printRecordListRow(std::FILE* out, int number, const PartitionEntry& entry,
                        std::uint32_t start) {
  std::fprintf(out, "%2d %02X ", number, entry.type);
  if (entry.bootFlag == kBootFlagActive) {
    std::fputs("A", out);
  } else if (entry.bootFlag == kBootFlagInactive) {
    std::fputs(" ", out);
  } else {
    std::fprintf(out, "%02X", entry.bootFlag);
  }
  std::fprintf(out, " %4d %3d %2d", entry.start.cylinder, entry.start.head, entry.start.sector);
  std::fprintf(out, " %4d %3d %2d", entry.end.cylinder, entry.end.head, entry.end.sector);
  std::fprintf(out, " %9lu(%5lu) ", shownSectors(start), shownMegabytes(start));
  std::fprintf(out, " %9lu(%5lu) ", shownSectors(entry.sizeSectors),
               shownMegabytes(entry.sizeSectors));
  const PartitionTypeLabel label = partitionTypeLabel(entry.type, kHiddenMarkRecordList);
  std::fprintf(out, "%s%s", label.name, label.mark);
  std::fputs("\n", out);
}

void printRecordBlockLine(std::FILE* out, std::span<const std::uint8_t> record) {
  const Chs chs = recordChs(record);
  const std::uint32_t lba = recordLba(record);
  std::fprintf(out, "HDD%d%s  C/H/S=%d/%d/%d LBA=%lu(%luM) \n", recordDrive(record) - 0x80,
               isExtendedTableKind(recordKind(record)) ? "ext" : "mbr", chs.cylinder, chs.head,
               chs.sector, shownSectors(lba), shownMegabytes(lba));
}

bool isLeftOutOfView(bool extendedTable, const PartitionEntry& entry) {
  return extendedTable &&
         (entry.type == kPartitionTypeEmpty || entry.type == kPartitionTypeExtended);
}

Result viewOneSector(Context& ctx) {
  const Result loaded = loadShownMbr(ctx, "print partition table. in file '%s' \n", "%s\n");
  if (!loaded) return loaded;
  const auto mbr = std::span<const std::uint8_t>(ctx.buffer.bytes).first(kSectorBytes);
  printOneSectorTable(ctx.console.out, mbr);
  if (!ctx.settings.fileName) printMbrGeometryCheck(ctx, ctx.settings.drive, mbr, CheckedFor::v1);
  return Result::success();
}

// What a disk's table alone does not say: tables the boot menu does not
// follow, and entries whose C/H/S the boot code would misread.
void printDiskNotes(Context& ctx, std::uint8_t drive, std::span<const SectorRecordBytes> records) {
  printUnfollowedTableNotes(ctx.console.out, records);
  printGeometryCheck(ctx, drive, records, CheckedFor::view);
}

// viewall's address list of a backup file's extraMBR-area and other sectors.
class AddressList {
 public:
  explicit AddressList(std::FILE* out) : out_(out) {}

  void add(std::span<const std::uint8_t> record) {
    if (count_ == 0) std::fputs("read extraMBR or other sector (C/H/S/LBA):\n ", out_);
    const Chs chs = recordChs(record);
    std::fprintf(out_, "%d/%d/%d/%lu ", chs.cylinder, chs.head, chs.sector,
                 shownSectors(recordLba(record)));
    ++count_;
    if (count_ % kAddressesPerLine == 0) std::fputs("\n ", out_);
  }

  void finish() {
    if (count_ % kAddressesPerLine != 0) std::fputs("\n", out_);
  }

 private:
  std::FILE* out_;
  int count_ = 0;
};

struct BackupTables {
  RecordList records;
  int tablesInFile = 0;  // may exceed what the list takes
  RecordList everyRecord;  // for the record check
  BackupHeaderBytes header{};
};

// The file's partition-table records; viewall lists its extraMBR-area and
// other sectors by address as they are read. A file that cannot be opened
// gives an empty list after its message (and ends the view with exit code 1
// after the empty list: a file that vanished is a failure, not a shown
// table).
Result readBackupTables(Context& ctx, const std::string& fileName, BackupTables& tables) {
  const bool viewAll = ctx.settings.viewAll;
  AddressList addresses(ctx.console.out);
  const Result read = readBackupRecords(ctx, openFileToRead(ctx.settings, fileName), fileName,
                                        [&](std::span<const std::uint8_t> record) {
    std::ranges::copy(record, tables.everyRecord.emplace_back().begin());
    const std::uint8_t kind = recordKind(record);
    if (isPartitionTableKind(kind)) {
      ++tables.tablesInFile;
      if (tables.records.size() < kRecordListSlots) {
        std::ranges::copy(record, tables.records.emplace_back().begin());
      }
    } else if (viewAll && (kind == kKindExtraMbrArea || kind == kKindOther)) {
      addresses.add(record);
    }
  }, &tables.header);
  if (viewAll) addresses.finish();
  return read;
}

// The disk's MBR and extended tables as the V2 block's scan reads them,
// under the drive's label. A list that is not the whole disk (a table that
// could not be read, a loop, the slot limit) is shown as far as it goes and
// then said to be incomplete; it is still a listing, and succeeds.
Result viewDiskRecordList(Context& ctx) {
  const std::uint8_t drive = ctx.settings.drive;
  const std::optional<DriveScan> tables = scanPartitionTables(ctx, drive);
  if (!tables) return Result::failed();
  std::FILE* out = ctx.console.out;
  std::fprintf(out, "%s\n", driveLabel(drive).c_str());
  printRecordList(out, tables->shown(), ctx.settings.viewAll);
  printListGaps(out, drive, *tables);
  printDiskNotes(ctx, drive, tables->shown());
  return Result::success();
}

Result viewRecordList(Context& ctx) {
  if (!ctx.settings.fileName) return viewDiskRecordList(ctx);
  const std::string& fileName = *ctx.settings.fileName;
  BackupTables tables;
  const Result read = readBackupTables(ctx, fileName, tables);
  printRecordList(ctx.console.out, tables.records, ctx.settings.viewAll);
  if (tables.tablesInFile > static_cast<int>(tables.records.size())) {
    std::fprintf(ctx.console.out,
                 " file '%s' holds %d partition tables: not all are shown, only the first %d \n",
                 fileName.c_str(), tables.tablesInFile, static_cast<int>(tables.records.size()));
  }
  // A record that a restore would refuse is named, and the view fails.
  const std::vector<FaultyRecord> faults =
      faultyRecords(tables.everyRecord, backupHeaderGeometry(tables.header));
  if (printFaultyRecords(ctx.console.out, faults)) return Result::failed();
  return read;
}

}  // namespace

void printOneSectorTable(std::FILE* out, std::span<const std::uint8_t> mbr) {
  std::fputs(kOneSectorHeading, out);
  for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
    printOneSectorRow(out, static_cast<int>(i + 1), loadPartitionEntry(mbr, i));
  }
}

void printRecordList(std::FILE* out, std::span<const SectorRecordBytes> records, bool viewAll) {
  if (!viewAll) std::fprintf(out, "%s\n", kRecordListHeading);
  int row = 0;
  for (const SectorRecordBytes& record : records) {
    const std::uint8_t kind = recordKind(record);
    if (kind == kKindEnd) break;
    const bool extendedTable = isExtendedTableKind(kind);
    if (viewAll) {
      printRecordBlockLine(out, record);
      std::fprintf(out, "%s\n", kRecordListHeading);
      row = 0;
    }
    const auto sector = recordData(std::span<const std::uint8_t>(record));
    for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
      const PartitionEntry entry = loadPartitionEntry(sector, i);
      if (!viewAll && isLeftOutOfView(extendedTable, entry)) continue;
      // The view shows where a partition lies on the disk: a logical
      // partition's start counts from its table's sector.
      const std::uint32_t start = viewAll ? entry.startLba : recordLba(record) + entry.startLba;
      printRecordListRow(out, row + 1, entry, start);
      ++row;
    }
  }
}

int commandView(Context& ctx) {
  const bool oneSector = ctx.settings.iplType == IplType::v1;
  return exitCodeOneOnFailure(oneSector ? viewOneSector(ctx) : viewRecordList(ctx));
}

}  // namespace kavrex::tool

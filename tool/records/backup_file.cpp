/*
 * Builds the header and records a backup file is made of, and reads such a file back from front to
 * end. makeBackupHeader and backupHeaderGeometry use the same three offsets, so geometry that fits
 * the header's fields comes back unchanged. BackupReader keeps no position of its own and relies
 * on the stdio stream's, so the header must be taken before the first record or the records are
 * read 32 bytes off. readBackupRecords keeps to that order.
 */
#include "tool/records/backup_file.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/bytes.hpp"

namespace kavrex::tool {

BackupHeaderBytes backupHeaderTemplate() {
  BackupHeaderBytes header{};
  std::copy(kBackupSignature.begin(), kBackupSignature.end(), header.begin());
  return header;
}

BackupHeaderBytes makeBackupHeader(const ReportedGeometry& geometry) {
  BackupHeaderBytes header = backupHeaderTemplate();
  store16(header, kBackupLastCylinderOffset, geometry.lastCylinder);
  // The header stores the last head number, not a count: 254 stands for 255 heads. One byte is all
  // it gets, so a larger value would lose its upper bits.
  header[kBackupLastHeadOffset] = static_cast<std::uint8_t>(geometry.lastHead);
  header[kBackupSectorsPerTrackOffset] = static_cast<std::uint8_t>(geometry.sectorsPerTrack);
  return header;
}

ReportedGeometry backupHeaderGeometry(std::span<const std::uint8_t> header) {
  ReportedGeometry geometry;
  geometry.lastCylinder = load16(header, kBackupLastCylinderOffset);
  geometry.sectorsPerTrack = header[kBackupSectorsPerTrackOffset];
  geometry.lastHead = header[kBackupLastHeadOffset];
  return geometry;
}

SectorRecordBytes buildSectorRecord(const SectorRecordHeader& header,
                                    std::span<const std::uint8_t> sector) {
  // Zeroed first, so a header byte that storeRecordHeader does not set is 0 in the file.
  SectorRecordBytes record{};
  storeRecordHeader(record, header);
  // The caller must pass at least 512 bytes; first() on a shorter span is undefined.
  const auto data = sector.first(kSectorBytes);
  std::copy(data.begin(), data.end(), recordData(std::span<std::uint8_t>(record)).begin());
  return record;
}

void printCannotOpen(const Console& console, const std::string& fileName,
                     const OpenFailure& failure) {
  printOpenFailure(console.out, console.err, kFileCannotOpen, fileName, failure);
}

BackupReader::BackupReader(const std::string& path)
    : file_(std::make_shared<StdioFile>(path, "rb")) {}

BackupReader::BackupReader(std::shared_ptr<StdioFile> file) : file_(std::move(file)) {}

bool BackupReader::readHeader(std::span<std::uint8_t, kBackupHeaderBytes> header) {
  if (!file_->isOpen()) return false;
  return std::fread(header.data(), 1, header.size(), file_->get()) == header.size();
}

bool BackupReader::readRecord(std::span<std::uint8_t, kSectorRecordBytes> record) {
  if (!file_->isOpen()) return false;
  const std::size_t got = std::fread(record.data(), 1, record.size(), file_->get());
  if (got == record.size()) return true;
  // A file of 32 + 528 + 100 bytes gives one record, then false with 100 here. The caller's span
  // then holds those 100 bytes in front of older contents, so it must not be used.
  tornBytes_ = got;
  return false;
}

Result readBackupRecords(DiskAccess& access, std::shared_ptr<StdioFile> file,
                         const std::string& fileName,
                         const std::function<void(std::span<const std::uint8_t>)>& visit,
                         BackupHeaderBytes* headerOut) {
  // The reader takes over the file pointer, so from here the open state and the failure are asked
  // of the reader.
  BackupReader reader(std::move(file));
  if (!reader.isOpen()) {
    printCannotOpen(access.console, fileName, reader.openFailure());
    return Result::failed();
  }
  BackupHeaderBytes header{};
  // A file shorter than the header still counts as success: nothing is visited and headerOut keeps
  // what the caller had in it.
  if (!reader.readHeader(header)) return Result::success();
  if (headerOut != nullptr) *headerOut = header;
  // One view of the shared sector buffer serves the whole loop. The next read overwrites it, so a
  // visitor must copy what it wants to keep.
  const auto record = std::span(access.buffer.bytes).first<kSectorRecordBytes>();
  while (reader.readRecord(record)) visit(record);
  return Result::success();
}

}  // namespace kavrex::tool

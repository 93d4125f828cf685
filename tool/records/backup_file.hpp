#pragma once
// The backup file's pieces the tool shares: the 32-byte header (signature,
// the drive's geometry in bytes 10-13, zeros), the sector record a writer
// appends, and a reader that takes the header and then one record at a time
// until a read comes back short. Whether a file is a backup file at all is
// decided by the file check (common/backup_format.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "common/backup_format.hpp"
#include "common/sector_record.hpp"
#include "tool/disk/reported_geometry.hpp"
#include "tool/disk/stdio_file.hpp"
#include "tool/run/context.hpp"
#include "tool/run/result.hpp"

namespace kavrex::tool {

static_assert(kBackupRecordBytes == kSectorRecordBytes);

// Header bytes 10-13, in this order (not the order of ReportedGeometry).
inline constexpr std::size_t kBackupLastCylinderOffset = 10;  // 16-bit
inline constexpr std::size_t kBackupLastHeadOffset = 12;
inline constexpr std::size_t kBackupSectorsPerTrackOffset = 13;

using BackupHeaderBytes = std::array<std::uint8_t, kBackupHeaderBytes>;

// The signature and zeros: the header of a backup whose geometry query
// failed.
BackupHeaderBytes backupHeaderTemplate();

// The template with the drive's geometry in bytes 10-13.
BackupHeaderBytes makeBackupHeader(const ReportedGeometry& geometry);

// Bytes 10-13 of a header, as the geometry query would give them.
ReportedGeometry backupHeaderGeometry(std::span<const std::uint8_t> header);

// One record: the header fields, then the first 512 bytes of `sector`.
SectorRecordBytes buildSectorRecord(const SectorRecordHeader& header,
                                    std::span<const std::uint8_t> sector);

// A backup file that cannot be opened: " file '<name>' cannot open error
// <errno>. " on standard output, the C library's text for the number and a
// line break on standard error (a refused kind of file: one line on standard
// error).
void printCannotOpen(const Console& console, const std::string& fileName,
                     const OpenFailure& failure);

// Reads a backup file front to back. Opening happens in the constructor; a
// file that cannot be opened leaves the reason in openFailure() and every
// read fails.
class BackupReader {
 public:
  explicit BackupReader(const std::string& path);
  // An open file (argument_file.hpp), read from where it stands.
  explicit BackupReader(std::shared_ptr<StdioFile> file);

  bool isOpen() const { return file_->isOpen(); }
  const OpenFailure& openFailure() const { return file_->openFailure(); }

  // The 32 bytes at the start of the file; read it before the first record.
  // False when fewer could be read.
  bool readHeader(std::span<std::uint8_t, kBackupHeaderBytes> header);

  // The next 528-byte record. False at the end of the file or when the
  // file ends inside a record: a cut-short record is never handed out.
  bool readRecord(std::span<std::uint8_t, kSectorRecordBytes> record);

  // After readRecord gave false: how many bytes of a record cut short the
  // file ended with (0 at the end of a whole record).
  std::size_t tornBytes() const { return tornBytes_; }

 private:
  std::shared_ptr<StdioFile> file_;
  std::size_t tornBytes_ = 0;
};

// Reads the records of the backup file `file` (positioned at its start, named
// `fileName` in the messages) front to back, one at a time through the
// sector buffer, and hands each whole record, of any kind, to `visit`; the
// header goes to `header` when one is given. Fails (1) after
// printCannotOpen when the file is not open; a header or a record cut short
// ends the reading, and what was read stands.
Result readBackupRecords(DiskAccess& access, std::shared_ptr<StdioFile> file,
                         const std::string& fileName,
                         const std::function<void(std::span<const std::uint8_t>)>& visit,
                         BackupHeaderBytes* header = nullptr);

}  // namespace kavrex::tool

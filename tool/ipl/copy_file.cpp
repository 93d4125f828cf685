#include "tool/ipl/copy_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "common/partition_entry.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/reported_geometry.hpp"
#include "tool/disk/stdio_file.hpp"
#include "tool/ipl/ipl_segment.hpp"
#include "tool/records/backup_file.hpp"
#include "tool/records/record_class.hpp"

namespace kavrex::tool {
namespace {

// "x": created exclusively (O_EXCL), so a file or a link that appeared
// since the test is not opened.
constexpr const char* kCreateExclusive = "wbx";

// Appends the bytes, through to the file (the stream's buffer flushed), not
// yet synced. False leaves the reason in errno.
bool append(StdioFile& file, std::span<const std::uint8_t> bytes) {
  std::FILE* stream = file.get();
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() && std::fflush(stream) == 0;
}

// One record copied; the failure's errno kept for its line.
SectorCopy copyOneSector(Context& ctx, CopyFile& copy, SectorRecordBytes record) {
  SectorCopy outcome;
  if (!runSegment(ctx).readSectorRecord(record)) return outcome;
  outcome.read = true;
  record[kRecordKindOffset] = kindOfClass(recordClassAt(record));
  if (!append(copy.file, record)) outcome.writeError = errno != 0 ? errno : EIO;
  return outcome;
}

bool existsOrCannotTell(const std::string& fileName) {
  struct stat status {};
  return ::lstat(fileName.c_str(), &status) == 0 || errno != ENOENT;
}

void printAlreadyExists(Context& ctx, const std::string& fileName) {
  std::fprintf(ctx.console.out, " file '%s' already exist or cannot access.", fileName.c_str());
}

}  // namespace

std::optional<CopyFile> OpenCopyFile(Context& ctx, const std::string& fileName, std::uint8_t drive) {
  if (existsOrCannotTell(fileName)) {
    printAlreadyExists(ctx, fileName);
    return std::nullopt;
  }
  CopyFile copy{StdioFile(fileName, kCreateExclusive), fileName};
  if (!copy.file.isOpen()) {
    if (copy.file.openFailure().errorNumber == EEXIST) {
      printAlreadyExists(ctx, fileName);
    } else {
      printOpenFailure(ctx.console.out, ctx.console.err, kFileCannotOpen, fileName, copy.file.openFailure());
    }
    return std::nullopt;
  }
  ReportedGeometry geometry;
  getGeometry(ctx, drive, geometry);  // a failed query leaves the header's geometry zero
  // Synced with the copied sectors, before the first of them is overwritten.
  if (!append(copy.file, makeBackupHeader(geometry))) return std::nullopt;
  return copy;
}

std::vector<SectorCopy> CopySectors(Context& ctx, CopyFile& copy, std::span<const SectorRecordBytes> records) {
  std::vector<SectorCopy> copies;
  for (const SectorRecordBytes& record : records) copies.push_back(copyOneSector(ctx, copy, record));
  // The one barrier: every copy on stable storage before any sector is
  // overwritten.
  if (::fsync(::fileno(copy.file.get())) != 0) {
    const int error = errno;
    for (SectorCopy& outcome : copies) {
      if (!outcome.ok()) continue;
      outcome.writeError = error;
      break;
    }
  }
  syncFolderOf(copy.fileName);
  return copies;
}

bool allCopied(std::span<const SectorCopy> copies) {
  return std::ranges::all_of(copies, [](const SectorCopy& copy) { return copy.ok(); });
}

void printSectorCopy(Context& ctx, std::uint8_t drive, const SectorCopy& copy) {
  std::FILE* out = ctx.console.out;
  std::fprintf(out, "read %s. ", driveLabel(drive).c_str());
  if (!copy.read) {
    std::fprintf(out, "\n cannot read from HDD. \n");
    return;
  }
  std::fprintf(out, "write to backup. ");
  if (copy.writeError == 0) return;
  std::fprintf(out, "\n cannot write to backup file. ");
  std::fflush(out);
  std::fprintf(ctx.console.err, "%s\n", std::strerror(copy.writeError));
}

}  // namespace kavrex::tool

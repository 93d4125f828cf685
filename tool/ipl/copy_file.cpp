#include "tool/ipl/copy_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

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

// Appends the bytes and puts them on stable storage: the stream's buffer
// flushed, then the file synced. False leaves the reason in errno.
bool appendSynced(StdioFile& file, std::span<const std::uint8_t> bytes) {
  std::FILE* stream = file.get();
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
         std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0;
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
  CopyFile copy{StdioFile(fileName, kCreateExclusive)};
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
  if (!appendSynced(copy.file, makeBackupHeader(geometry))) return std::nullopt;
  syncFolderOf(fileName);
  return copy;
}

bool CopySector(Context& ctx, CopyFile& copy, SectorRecordBytes& record) {
  std::FILE* out = ctx.console.out;
  std::fprintf(out, "read %s. ", driveLabel(recordDrive(record)).c_str());
  if (!runSegment(ctx).readSectorRecord(record)) {
    std::fprintf(out, "\n cannot read from HDD. \n");
    return false;
  }
  std::fprintf(out, "write to backup. ");
  record[kRecordKindOffset] = kindOfClass(recordClassAt(record));
  // On stable storage before the caller overwrites the sector on the disk.
  if (!appendSynced(copy.file, record)) {
    const int error = errno;
    std::fprintf(out, "\n cannot write to backup file. ");
    std::fflush(out);
    std::fprintf(ctx.console.err, "%s\n", std::strerror(error));
    return false;
  }
  return true;
}

}  // namespace kavrex::tool

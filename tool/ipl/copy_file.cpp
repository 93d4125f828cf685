#include "tool/ipl/copy_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

#include "common/partition_entry.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/reported_geometry.hpp"
#include "tool/disk/stdio_file.hpp"
#include "tool/ipl/ipl_segment.hpp"
#include "tool/records/backup_file.hpp"
#include "tool/records/record_class.hpp"

namespace kavrex::tool {
namespace {

// Created exclusively (O_EXCL), so a file or a link that appeared since the
// test is not opened; the permission bits as fopen gives a new file.
constexpr int kCreateExclusive = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
constexpr mode_t kNewFileMode = 0666;

bool existsOrCannotTell(const std::string& fileName) {
  struct stat status {};
  return ::lstat(fileName.c_str(), &status) == 0 || errno != ENOENT;
}

void printAlreadyExists(Context& ctx, const std::string& fileName) {
  std::fprintf(ctx.console.out, " file '%s' already exist or cannot access.", fileName.c_str());
}

void printCannotWrite(Context& ctx, int error) {
  std::fprintf(ctx.console.out, "\n cannot write to backup file. ");
  std::fflush(ctx.console.out);
  std::fprintf(ctx.console.err, "%s\n", std::strerror(error));
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

CopyFile::~CopyFile() {
  if (fd_ >= 0) ::close(fd_);
}

CopyFile::CopyFile(CopyFile&& other) noexcept
    : name_(std::move(other.name_)), fd_(other.fd_), wholeBytes_(other.wholeBytes_) {
  other.fd_ = -1;
}

CopyFile& CopyFile::operator=(CopyFile&& other) noexcept {
  std::swap(name_, other.name_);
  std::swap(fd_, other.fd_);
  std::swap(wholeBytes_, other.wholeBytes_);
  return *this;
}

bool CopyFile::append(std::span<const std::uint8_t> bytes) {
  if (writeAll(fd_, bytes) && ::fsync(fd_) == 0) {
    wholeBytes_ += bytes.size();
    return true;
  }
  // What reached the file of this record would end the copy inside a
  // record, which no restore takes.
  const int error = errno;
  if (::ftruncate(fd_, static_cast<off_t>(wholeBytes_)) == 0 &&
      ::lseek(fd_, static_cast<off_t>(wholeBytes_), SEEK_SET) >= 0) {
    ::fsync(fd_);
  }
  errno = error;
  return false;
}

void CopyFile::remove() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(name_.c_str());
  syncFolderOf(name_);
}

std::optional<CopyFile> OpenCopyFile(Context& ctx, const std::string& fileName, std::uint8_t drive) {
  if (existsOrCannotTell(fileName)) {
    printAlreadyExists(ctx, fileName);
    return std::nullopt;
  }
  errno = 0;
  const int fd = ::open(fileName.c_str(), kCreateExclusive, kNewFileMode);
  if (fd < 0) {
    if (errno == EEXIST) {
      printAlreadyExists(ctx, fileName);
    } else {
      printOpenFailure(ctx.console.out, ctx.console.err, kFileCannotOpen, fileName,
                       OpenFailure{errno, {}});
    }
    return std::nullopt;
  }
  CopyFile copy(fileName, fd);
  ReportedGeometry geometry;
  getGeometry(ctx, drive, geometry);  // a failed query leaves the header's geometry zero
  if (!copy.append(makeBackupHeader(geometry))) {
    printCannotWrite(ctx, errno);
    copy.remove();
    return std::nullopt;
  }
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
  if (!copy.append(record)) {
    printCannotWrite(ctx, errno);
    return false;
  }
  return true;
}

void finishCopyFile(Context& ctx, std::optional<CopyFile>& copy, std::uint8_t drive) {
  if (!copy || ctx.settings.buOnly || ctx.disk.drives().wroteTo(drive)) return;
  copy->remove();
  std::fprintf(ctx.console.out, " file '%s' removed: nothing was written to %s. \n",
               copy->name().c_str(), driveLabel(drive).c_str());
  copy.reset();
}

}  // namespace kavrex::tool

/*
 * Keeps the old content of sectors that are about to be overwritten. OpenCopyFile creates the file
 * and writes its header, CopySectors reads and appends each record and then syncs once, and
 * finishCopyFile decides whether the file stays. CopyFile owns the descriptor, with -1 for none,
 * and wholeBytes_ is the length a failed append returns to. Failures travel as errno values, so
 * several steps save errno around calls that could change it.
 */
#include "tool/ipl/copy_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

#include "common/partition_entry.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/reported_geometry.hpp"
#include "tool/disk/stdio_file.hpp"
#include "tool/disk/whole_write.hpp"
#include "tool/ipl/ipl_segment.hpp"
#include "tool/records/backup_file.hpp"
#include "tool/records/record_class.hpp"

namespace kavrex::tool {
namespace {

// Created exclusively (O_EXCL), so a file or a link that appeared since the
// test is not opened; the permission bits as fopen gives a new file.
constexpr int kCreateExclusive = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
constexpr mode_t kNewFileMode = 0666;

void printCannotWrite(Context& ctx, int error) {
  std::fprintf(ctx.console.out, "\n cannot write to backup file. ");
  std::fflush(ctx.console.out);
  std::fprintf(ctx.console.err, "%s\n", std::strerror(error));
}

// One record copied; the failure's errno kept for its line.
SectorCopy copyOneSector(Context& ctx, CopyFile& copy, SectorRecordBytes record) {
  SectorCopy outcome;
  if (!runSegment(ctx).readSectorRecord(record)) return outcome;
  outcome.read = true;
  // The record is this function's own copy, so the caller's keeps its kind.
  record[kRecordKindOffset] = kindOfClass(recordClassAt(record));
  // A failure must not be stored as 0, since ok() would take that for success; EIO stands in when
  // errno is empty.
  if (!copy.append(record)) outcome.writeError = errno != 0 ? errno : EIO;
  return outcome;
}

// lstat does not follow links, so a link that leads nowhere also counts as existing. Errors other
// than ENOENT refuse the name too.
bool existsOrCannotTell(const std::string& fileName) {
  struct stat status {};
  return ::lstat(fileName.c_str(), &status) == 0 || errno != ENOENT;
}

void printAlreadyExists(Context& ctx, const std::string& fileName) {
  std::fprintf(ctx.console.out, " file '%s' already exist or cannot access.", fileName.c_str());
}

}  // namespace

CopyFile::~CopyFile() {
  if (fd_ >= 0) ::close(fd_);
}

CopyFile::CopyFile(CopyFile&& other) noexcept
    : name_(std::move(other.name_)), fd_(other.fd_), wholeBytes_(other.wholeBytes_) {
  // Without this both objects would close the same descriptor.
  other.fd_ = -1;
}

// The swap leaves this object's former descriptor with `other`, whose destructor closes it.
CopyFile& CopyFile::operator=(CopyFile&& other) noexcept {
  std::swap(name_, other.name_);
  std::swap(fd_, other.fd_);
  std::swap(wholeBytes_, other.wholeBytes_);
  return *this;
}

bool CopyFile::append(std::span<const std::uint8_t> bytes) {
  if (writeWhole(fd_, bytes)) {
    wholeBytes_ += bytes.size();
    return true;
  }
  // What reached the file of these bytes would end the copy inside a
  // record, which no restore takes.
  const int error = errno;
  // ftruncate does not move the file offset. If 1000 whole bytes are followed by 200 of a failed
  // record, the cut returns the length to 1000 but the offset stays at 1200, and without the seek
  // the next append would leave a gap of zeros.
  if (::ftruncate(fd_, static_cast<off_t>(wholeBytes_)) == 0) {
    ::lseek(fd_, static_cast<off_t>(wholeBytes_), SEEK_SET);
  }
  errno = error;
  return false;
}

bool CopyFile::sync() {
  const bool synced = ::fsync(fd_) == 0;
  // The result and errno are those of the file's own sync; syncing the folder may overwrite errno
  // and its failure is not reported.
  const int error = errno;
  syncFolderOf(name_);
  errno = error;
  return synced;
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
    // A name that appeared after the test above gets the same message as one found by it.
    if (errno == EEXIST) {
      printAlreadyExists(ctx, fileName);
    } else {
      printOpenFailure(ctx.console.out, ctx.console.err, kFileCannotOpen, fileName,
                       OpenFailure{errno, {}});
    }
    return std::nullopt;
  }
  // From here the object owns the descriptor, so each return below closes it or hands it on.
  CopyFile copy(fileName, fd);
  ReportedGeometry geometry;
  getGeometry(ctx, drive, geometry);  // a failed query leaves the header's geometry zero
  // Synced with the copied sectors, before the first of them is overwritten.
  if (!copy.append(makeBackupHeader(geometry))) {
    printCannotWrite(ctx, errno);
    copy.remove();
    return std::nullopt;
  }
  return copy;
}

std::vector<SectorCopy> CopySectors(Context& ctx, CopyFile& copy, std::span<const SectorRecordBytes> records) {
  std::vector<SectorCopy> copies;
  // A failed record does not stop the loop, so the result has one outcome per record, in the same
  // order.
  for (const SectorRecordBytes& record : records) copies.push_back(copyOneSector(ctx, copy, record));
  // The one barrier: every copy on stable storage before any sector is
  // overwritten.
  if (!copy.sync()) {
    const int error = errno;
    for (SectorCopy& outcome : copies) {
      // Copies that already failed keep their own reason. If the first could not be read and the
      // second succeeded, the second receives the sync's error.
      if (!outcome.ok()) continue;
      outcome.writeError = error;
      break;
    }
  }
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
  // Success leaves the line open for whatever the caller prints next.
  if (copy.writeError == 0) return;
  printCannotWrite(ctx, copy.writeError);
}

void finishCopyFile(Context& ctx, std::optional<CopyFile>& copy, std::uint8_t drive) {
  if (!copy || ctx.settings.buOnly || ctx.disk.drives().wroteTo(drive)) return;
  copy->remove();
  std::fprintf(ctx.console.out, " file '%s' removed: nothing was written to %s. \n",
               copy->name().c_str(), driveLabel(drive).c_str());
  // The caller's optional becomes empty, so a second call does nothing; the message above could
  // still use name(), which remove() leaves alone.
  copy.reset();
}

}  // namespace kavrex::tool

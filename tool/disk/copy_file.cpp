/*
 * Creates a backup file and appends sector records to it, each synced before success is returned.
 * Opening comes first: it turns down a name that exists, creates the file exclusively and writes a
 * header built from the drive's geometry. The object it returns owns the descriptor, and each
 * sector copy then fills the caller's record through the IPL segment, stamps its kind and appends
 * it.
 */
#include "tool/disk/copy_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

#include "common/partition_entry.hpp"
#include "tool/disk/drive_geometry.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/host_file.hpp"
#include "tool/records/backup_file.hpp"

namespace kavrex::tool {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask

// True when every byte went out; a short write is retried, so false always
// leaves the reason in errno.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // A signal that arrived before any byte went out is no failure; the same bytes are offered
      // again.
      if (errno == EINTR) continue;
      return false;
    }
    // The next pass resumes after what went out: when 200 of 512 bytes were taken, 312 remain.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

bool existsOrCannotTell(const std::string& fileName) {
  struct stat status {};
  // lstat does not follow a link, so a link to nothing counts as existing. Only ENOENT shows the
  // name to be free; any other error, such as EACCES, counts as taken.
  return ::lstat(fileName.c_str(), &status) == 0 || errno != ENOENT;
}

void printAlreadyExists(Context& ctx, const std::string& fileName) {
  std::fprintf(ctx.console.out, " file '%s' already exist or cannot access.", fileName.c_str());
}

}  // namespace

CopyFile::~CopyFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
CopyFile::CopyFile(CopyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

CopyFile& CopyFile::operator=(CopyFile&& other) noexcept {
  // Without this test, a self-assignment would close the descriptor it goes on to hold.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

std::optional<CopyFile> OpenCopyFile(Context& ctx, const std::string& fileName, std::uint8_t drive) {
  if (existsOrCannotTell(fileName)) {
    printAlreadyExists(ctx, fileName);
    return std::nullopt;
  }
  // O_EXCL: a file (or a link) that appeared since the test is not opened.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    if (errno == EEXIST) {
      printAlreadyExists(ctx, fileName);
    } else {
      printFileError(ctx.console.out, ctx.console.err, kFileCannotOpen, fileName, errno);
    }
    return std::nullopt;
  }
  // From here on the descriptor is closed on every failing return.
  CopyFile file(fd, fileName);
  DriveGeometry geometry;
  getGeometry(ctx, drive, geometry);  // a failed query leaves the header's geometry zero
  const BackupHeaderBytes header = makeBackupHeader(geometry);
  if (!writeAll(file.fd(), header) || ::fsync(file.fd()) != 0) return std::nullopt;
  // Syncing the file does not cover its new name, which is an entry of the folder.
  syncFolderOf(fileName);
  return file;
}

bool CopySector(Context& ctx, CopyFile& file, SectorRecordBytes& record) {
  std::FILE* out = ctx.console.out;
  std::fprintf(out, "read %s. ", driveLabel(recordDrive(record)).c_str());
  if (!ctx.iplSegment->readSectorRecord(record)) {
    std::fprintf(out, "\n cannot read from HDD. \n");
    return false;
  }
  std::fprintf(out, "write to backup. ");
  // Set only after the read, because the kind can depend on the boot signature in the sector's
  // data.
  record[kRecordKindOffset] = copyRecordKind(record);
  // Synced before the caller overwrites the sector on the disk.
  if (!writeAll(file.fd(), record) || ::fsync(file.fd()) != 0) {
    // Kept before the prints, which may change errno.
    const int error = errno;
    std::fprintf(out, "\n cannot write to backup file. ");
    std::fflush(out);
    std::fprintf(ctx.console.err, "%s\n", std::strerror(error));
    return false;
  }
  return true;
}

// The order of the tests decides: 0/0/1 is the MBR, 0/0/5 is extra MBR area whatever it holds,
// 5/0/1 is an extended table only when signed, and 5/1/1 is other even when signed.
std::uint8_t copyRecordKind(const SectorRecordBytes& record) {
  const Chs chs = recordChs(record);
  const bool trackZero = chs.cylinder == 0 && chs.head == 0;
  if (trackZero && chs.sector == 1) return kKindMbr;
  if (trackZero) return kKindExtraMbrArea;
  const bool signedTable = hasBootSignature(recordData(std::span<const std::uint8_t>(record)));
  if (chs.head == 0 && chs.sector == 1 && signedTable) return kKindExtendedTable;
  return kKindOther;
}

}  // namespace kavrex::tool

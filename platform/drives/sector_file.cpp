#include "platform/drives/sector_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace kavrex::platform {
namespace {

// Tries of a lock held elsewhere, and the pause between them: about a
// second in all, far longer than a probe by udev lasts.
constexpr int kLockTries = 20;
constexpr long kLockPauseNs = 50'000'000;

// The kind of a file that holds no sectors, or nullptr for one that does.
const char* kindWithoutSectors(mode_t mode) {
  if (S_ISREG(mode) || S_ISBLK(mode)) return nullptr;
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  return "a special file";
}

FileIdentity identityOf(const struct stat& status) {
  return FileIdentity{status.st_dev, status.st_ino, S_ISBLK(status.st_mode) ? status.st_rdev : 0};
}

SectorFile failedWith(int error) {
  SectorFile file;
  file.error = error;
  return file;
}

// The errno the refusal stands for, as the system gives it where such a
// file cannot serve: a folder cannot be read as a file, a FIFO or socket
// has no device behind it to address, a character device none of blocks.
int refusalErrorOf(mode_t mode) {
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISCHR(mode)) return ENODEV;
  return ENXIO;
}

SectorFile refusedAs(const char* kind, mode_t mode) {
  SectorFile file;
  file.refusedKind = kind;
  file.error = refusalErrorOf(mode);
  return file;
}

// Files and block devices never wait anyway; this keeps later transfers
// plain blocking ones.
bool clearNonBlocking(int fd) {
  const int statusFlags = ::fcntl(fd, F_GETFL);
  return statusFlags >= 0 && ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) == 0;
}

}  // namespace

SectorFile openSectorFile(const std::string& path, HostAccess access) {
  // A look before the open: opening some character devices already does
  // something (a tape rewinds, a watchdog starts).
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return failedWith(errno);
  if (const char* kind = kindWithoutSectors(status.st_mode)) return refusedAs(kind, status.st_mode);

  const int flags = (access == HostAccess::read ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY |
                    O_CLOEXEC;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return failedWith(errno);
  // The path may have been swapped since the look: what counts is what
  // opened.
  const char* kind = nullptr;
  int error = 0;
  if (::fstat(fd, &status) != 0) {
    error = errno;
  } else {
    kind = kindWithoutSectors(status.st_mode);
  }
  if (kind == nullptr && error == 0 && !clearNonBlocking(fd)) error = errno;
  if (kind != nullptr || error != 0) {
    ::close(fd);
    return kind != nullptr ? refusedAs(kind, status.st_mode) : failedWith(error);
  }
  SectorFile file;
  file.fd = fd;
  file.identity = identityOf(status);
  file.blockDevice = S_ISBLK(status.st_mode);
  return file;
}

std::optional<FileIdentity> identityAtPath(const std::string& path) {
  // The type and the inode alone, as stat finds them (following links, no
  // automount): a look that asks for no timestamps leaves the file's change
  // time unqueried, and the kernel then need not stamp the inode afresh at
  // each write that follows one.
  struct statx status {};
  if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &status) == 0) {
    const bool blockDevice = S_ISBLK(status.stx_mode);
    return FileIdentity{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino,
                        blockDevice ? makedev(status.stx_rdev_major, status.stx_rdev_minor) : 0};
  }
  // A system that refuses the call itself (an old kernel, a container's
  // call filter) still answers stat.
  if (errno != ENOSYS && errno != EPERM) return std::nullopt;
  struct stat fallback {};
  if (::stat(path.c_str(), &fallback) != 0) return std::nullopt;
  return identityOf(fallback);
}

std::string refusalReason(const SectorFile& file) {
  if (file.refusedKind != nullptr) {
    return std::string("is ") + file.refusedKind + ", not a regular file or block device";
  }
  return std::strerror(file.error);
}

namespace {

// One try at both locks: flock, as the util-linux tools take it, and a
// write lock of the whole file on the open file description, which
// conflicts with every byte-range lock of another holder (QEMU's image
// locks, lockf). EWOULDBLOCK: held elsewhere.
bool tryBothLocks(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however far it grows
  if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
  const int error = errno == EACCES || errno == EAGAIN ? EWOULDBLOCK : errno;
  ::flock(fd, LOCK_UN);
  errno = error;
  return false;
}

}  // namespace

LockResult lockExclusive(int fd) {
  for (int attempt = 1;; ++attempt) {
    if (tryBothLocks(fd)) return LockResult::locked;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return LockResult::failed;
    if (attempt == kLockTries) return LockResult::heldElsewhere;
    const timespec pause{0, kLockPauseNs};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace kavrex::platform

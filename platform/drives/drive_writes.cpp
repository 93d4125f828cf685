#include "platform/drives/drive_map.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/drives/block_device.hpp"
#include "platform/drives/sector_file.hpp"

// Write safety: the first write reopens the path only if it still leads to
// the file that was read, locks it and warns of mounted partitions; after
// table writes the kernel is asked to read the tables again.

namespace kavrex::platform {

bool DriveMap::openForWriting(Drive& drive) {
  if (drive.writable) return true;
  if (drive.writeOpenFailed) return false;
  const int fd = reopenForWriting(drive);
  if (fd < 0) {
    drive.writeOpenFailed = true;
    return false;
  }
  ::close(drive.fd);
  drive.fd = fd;
  drive.writable = true;
  if (drive.blockDevice) warnOfMounts(drive);
  return true;
}

// The path opened again, for writing: the file read so far (a file swapped
// in since, or a disk renumbered, is refused), and locked. -1 once the
// reason is said.
int DriveMap::reopenForWriting(const Drive& drive) {
  const SectorFile file = openSectorFile(drive.setup.path, HostAccess::readWrite);
  if (!file.opened()) {
    report(drive, refusalReason(file));
    return -1;
  }
  std::string refusal;
  if (file.identity != drive.identity) {
    refusal = "is no longer the file that was read; nothing written";
  } else if (const LockResult lock = lockExclusive(file.fd); lock == LockResult::heldElsewhere) {
    refusal = "locked by another program (or another drive of this run); nothing written";
  } else if (lock == LockResult::failed) {
    refusal = std::string("cannot be locked: ") + std::strerror(errno);
  }
  if (refusal.empty()) return file.fd;
  report(drive, refusal);
  ::close(file.fd);
  return -1;
}

void DriveMap::warnOfMounts(const Drive& drive) {
  struct stat status {};
  if (::fstat(drive.fd, &status) != 0) return;
  for (const Mount& mount : mountsOnDisk(status.st_rdev)) {
    report(drive, "warning: " + mount.source + " is mounted on " + mount.mountPoint);
  }
}
TableReread DriveMap::rereadPartitionTables(std::uint8_t number) {
  const Drive* drive = find(number);
  if (drive == nullptr || !drive->blockDevice) return TableReread::notADisk;
  switch (platform::rereadPartitionTables(drive->fd)) {
    case RereadResult::done:
      return TableReread::done;
    case RereadResult::busy:
      report(*drive, "the disk is busy, so the kernel keeps using the old partition tables "
                     "until the next reboot");
      return TableReread::busy;
    case RereadResult::failed:
      break;
  }
  report(*drive, std::string("the kernel could not re-read the partition tables: ") +
                     std::strerror(errno));
  return TableReread::failed;
}
}  // namespace kavrex::platform

#include "platform/drives/drive_map.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/drives/block_device.hpp"
#include "platform/drives/sector_file.hpp"

// Write safety: the first write reopens the path only if it still leads to
// the file that was read, locks it and warns of mounted partitions; a
// sector this run read is written only while it still holds what was read;
// after table writes the kernel is asked to read the tables again.

namespace kavrex::platform {

bool DriveMap::openForWriting(Drive& drive) {
  if (drive.writeOpenFailed) return false;
  if (drive.writable) return stillAtItsPath(drive);
  const int fd = reopenForWriting(drive);
  if (fd < 0) {
    drive.writeOpenFailed = true;
    return false;
  }
  ::close(drive.fd);
  drive.fd = fd;
  drive.writable = true;
  warnOfMounts(drive);
  return true;
}

bool DriveMap::prepareToWrite(std::uint8_t number, bool holdLock) {
  Drive* drive = findPresent(number);
  if (drive == nullptr) return true;
  if (holdLock) {
    if (!drive->writable && !openForWriting(*drive)) return false;
  } else if (!drive->writable) {
    const int fd = reopenForWriting(*drive);
    if (fd < 0) return false;
    ::close(fd);  // lets the locks go: the first write takes them again
  }
  warnOfMounts(*drive);
  return true;
}

std::vector<Mount> DriveMap::mounts(std::uint8_t number) const {
  const Drive* drive = find(number);
  return drive == nullptr ? std::vector<Mount>{} : mountsOf(*drive);
}

std::vector<Mount> DriveMap::mountsOf(const Drive& drive) const {
  if (drive.blockDevice) return mountsOnDisk(drive.identity.rdev);
  std::vector<Mount> found;
  for (const dev_t loop : loopDevicesBacking(drive.identity.device, drive.identity.inode)) {
    for (Mount& mount : mountsOnDisk(loop)) found.push_back(std::move(mount));
  }
  return found;
}

bool DriveMap::sectorChangedSinceRead() const {
  for (const Drive& drive : drives_) {
    if (drive.changedUnderRun) return true;
  }
  return false;
}

// The sector as the host holds it now against what this run saw of it. A
// sector that differs is said, once, and ends the drive's writing.
bool DriveMap::unchangedSinceRead(Drive& drive, std::uint64_t lba,
                                  std::span<const std::uint8_t> current) {
  const auto seen = drive.seen.find(lba);
  if (seen == drive.seen.end() || std::equal(seen->second.begin(), seen->second.end(), current.begin())) {
    return true;
  }
  drive.changedUnderRun = true;
  say("kavrex: " + drive.label + " (" + drive.setup.path + "): sector " + std::to_string(lba) +
      " changed since it was read (another program?); nothing more written");
  return false;
}

void DriveMap::remember(Drive& drive, std::uint64_t lba, std::span<const std::uint8_t> sectors) {
  for (std::size_t at = 0; at + kSectorBytes <= sectors.size(); at += kSectorBytes) {
    auto& kept = drive.seen[lba + at / kSectorBytes];
    std::copy_n(sectors.begin() + static_cast<std::ptrdiff_t>(at), kSectorBytes, kept.begin());
  }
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

// A drive held open since before its first question: the path must still
// lead to it when it is written, as it must when it is reopened.
bool DriveMap::stillAtItsPath(Drive& drive) {
  if (identityAtPath(drive.setup.path) == drive.identity) return true;
  report(drive, "is no longer the file that was read; nothing written");
  drive.writeOpenFailed = true;
  return false;
}

void DriveMap::warnOfMounts(Drive& drive) {
  if (drive.mountsWarned) return;
  drive.mountsWarned = true;
  for (const Mount& mount : mountsOf(drive)) {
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

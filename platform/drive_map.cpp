/*
 * Maps BIOS drive numbers to host files and carries out sector reads and writes on them.
 * Construction builds the drive list and then opens each path for reading; a drive that fails to
 * open stays listed, but lookups return null for it. The first write that reaches sectors inside
 * the file swaps the descriptor for a locked, writable one. Transfers end in a common logging
 * step, and host errors go to the stream given at construction. The list owns the descriptors, so
 * moving a map empties its source.
 */
#include "platform/drive_map.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/chs.hpp"
#include "platform/block_device.hpp"
#include "platform/drive_geometry.hpp"
#include "platform/host_disks.hpp"
#include "platform/platform_options.hpp"

namespace kavrex::platform {
namespace {

std::string hardDiskLabel(std::size_t index) { return "HDD#" + std::to_string(index + 1); }

// The first sector of [first, first + count) that fails for this kind.
std::optional<std::uint64_t> firstFault(const DriveSpec& setup, FaultKind kind, std::uint64_t first,
                                        std::uint64_t count) {
  std::optional<std::uint64_t> found;
  for (const Fault& fault : setup.faults) {
    // Subtracting after the lower-bound test cannot wrap, whereas first + count could. With count
    // 0 nothing matches, so an empty transfer never meets a fault.
    if (fault.kind != kind || fault.lba < first || fault.lba - first >= count) continue;
    if (!found || fault.lba < *found) found = fault.lba;
  }
  return found;
}

// How many of [lba, lba + count) lie inside the drive's file.
std::uint64_t sectorsInside(const Drive& drive, std::uint64_t lba, std::uint64_t count) {
  if (lba >= drive.sectors) return 0;
  // With 100 sectors, 8 asked for at 96 give 4. The test above also keeps this subtraction from
  // wrapping.
  return std::min(count, drive.sectors - lba);
}

// Each diskChanged fault stands for one write to be refused: open() stores this count in the drive
// and carryOutWrite() counts it down.
std::uint32_t changeCount(const DriveSpec& setup) {
  return static_cast<std::uint32_t>(std::count_if(
      setup.faults.begin(), setup.faults.end(),
      [](const Fault& fault) { return fault.kind == FaultKind::diskChanged; }));
}

// Moves whole sectors; false with errno set if the host refused or the file
// ended early.
bool readExact(int fd, std::span<std::uint8_t> out, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = pread(fd, out.data() + done, out.size() - done,
                              static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A return of 0 is the end of the file and sets no errno, so EIO gives the caller an error
      // to report.
      if (got == 0) errno = EIO;
      return false;
    }
    // pread may deliver less than asked, so the loop goes on at the first missing byte. Its
    // explicit offset makes the descriptor's own position, which open() moves to the end,
    // irrelevant.
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Continues partial writes and repeats interrupted ones, as readExact does. After false, some
// leading bytes may already be in the file.
bool writeExact(int fd, std::span<const std::uint8_t> in, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < in.size()) {
    const ssize_t put = pwrite(fd, in.data() + done, in.size() - done,
                               static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

DriveMap DriveMap::fromOptions(const PlatformOptions& options, std::FILE* err) {
  DriveConfig config = options.drives;
  if (!options.hardDisksGiven) {
    // The host's own disks stand in only when the command line named no hard
    // disk; a run on images never reaches for a real drive.
    config.hardDisks.clear();
    for (const std::string& path : hostDiskPaths(options.sysfsRoot)) {
      config.hardDisks.push_back(DriveSpec{path, std::nullopt, false, {}});
    }
    // The host's diskette drive joins only together with its hard disks; naming a hard disk on the
    // command line rules out both.
    if (!options.floppyGiven && hostHasFloppy(options.sysfsRoot)) {
      config.floppy = DriveSpec{kHostFloppyPath, std::nullopt, false, {}};
    }
  }
  config.sysfsRoot = options.sysfsRoot;
  return DriveMap(std::move(config), err);
}

DriveMap::DriveMap(DriveConfig config, std::FILE* err)
    : sysfsRoot_(std::move(config.sysfsRoot)), err_(err) {
  const std::size_t hardDisks = std::min(config.hardDisks.size(), kMaxHardDisks);
  for (std::size_t index = 0; index < hardDisks; ++index) {
    Drive drive;
    // The number counts from zero and the label from one, so index 0 is 80h and HDD#1.
    drive.number = static_cast<std::uint8_t>(kFirstHardDisk + index);
    drive.label = hardDiskLabel(index);
    drive.setup = std::move(config.hardDisks[index]);
    drives_.push_back(std::move(drive));
  }
  if (config.floppy) {
    Drive drive;
    drive.number = kFloppyDrive;
    drive.label = "FD#1";
    drive.diskette = true;
    drive.setup = std::move(*config.floppy);
    drives_.push_back(std::move(drive));
  }
  // A failed open marks only its own drive, and the numbers are already given out, so the other
  // drives do not shift.
  for (Drive& drive : drives_) open(drive);
}

DriveMap::~DriveMap() { closeAll(); }

// Ownership of the descriptors moves with the list. The source is left with no drives for its
// destructor to close and no log to record into.
DriveMap::DriveMap(DriveMap&& other) noexcept
    : drives_(std::move(other.drives_)),
      sysfsRoot_(std::move(other.sysfsRoot_)),
      err_(other.err_),
      transferLog_(other.transferLog_) {
  other.drives_.clear();
  other.transferLog_ = nullptr;
}

DriveMap& DriveMap::operator=(DriveMap&& other) noexcept {
  if (this != &other) {
    // The old descriptors must be closed before the list is replaced, or nothing would hold their
    // numbers any more.
    closeAll();
    drives_ = std::move(other.drives_);
    sysfsRoot_ = std::move(other.sysfsRoot_);
    err_ = other.err_;
    transferLog_ = other.transferLog_;
    other.drives_.clear();
    other.transferLog_ = nullptr;
  }
  return *this;
}

void DriveMap::closeAll() {
  for (Drive& drive : drives_) {
    if (drive.fd >= 0) ::close(drive.fd);
    drive.fd = -1;
  }
}

void DriveMap::open(Drive& drive) {
  const HostFile file = openHostFile(drive.setup.path, HostAccess::read);
  if (!file.opened()) {
    report(drive, refusalReason(file));
    return;
  }
  // lseek gives the size of a file and of a block device alike.
  const off_t end = ::lseek(file.fd, 0, SEEK_END);
  if (end < 0) {
    reportHostError(drive, errno);
    ::close(file.fd);
    return;
  }
  drive.fd = file.fd;
  // Kept so that reopenForWriting() can tell whether the path still leads to the file measured
  // here.
  drive.identity = file.identity;
  drive.blockDevice = file.blockDevice;
  const auto bytes = static_cast<std::uint64_t>(end);
  // A partial sector at the end is dropped: with 512-byte sectors, 1300 bytes count as 2.
  drive.sectors = bytes / kSectorBytes;
  drive.present = true;
  // The geometry may follow the table, as QEMU's does: read past faults.
  std::array<std::uint8_t, kSectorBytes> first{};
  const ssize_t got = ::pread(file.fd, first.data(), first.size(), 0);
  // A failed or short read does not make the drive absent; chooseGeometry() ignores a first sector
  // that is not whole.
  const std::size_t firstBytes = got > 0 ? static_cast<std::size_t>(got) : 0;
  const ChosenGeometry chosen = chooseGeometry(drive.setup, drive.diskette, bytes,
                                               std::span(first).first(firstBytes), sysfsRoot_);
  drive.geometry = chosen.geometry.reported;
  drive.addressableCylinders = chosen.geometry.addressableCylinders;
  drive.geometrySource = chosen.source;
  drive.pendingChanges = changeCount(drive.setup);
}

// Runs before a write, so a drive that is only read never asks for write access. Both outcomes are
// remembered: after a success later calls return at once, and a failure is reported once and not
// tried again.
bool DriveMap::openForWriting(Drive& drive) {
  if (drive.writable) return true;
  if (drive.writeOpenFailed) return false;
  const int fd = reopenForWriting(drive);
  if (fd < 0) {
    drive.writeOpenFailed = true;
    return false;
  }
  ::close(drive.fd);
  // The old descriptor is given up only once the new one is in hand, so a refused reopen leaves
  // the drive readable.
  drive.fd = fd;
  drive.writable = true;
  if (drive.blockDevice) warnOfMounts(drive);
  return true;
}

// The path opened again, for writing: the file read so far (a file swapped
// in since, or a disk renumbered, is refused), and locked. -1 once the
// reason is said.
int DriveMap::reopenForWriting(const Drive& drive) {
  const HostFile file = openHostFile(drive.setup.path, HostAccess::readWrite);
  if (!file.opened()) {
    report(drive, refusalReason(file));
    return -1;
  }
  std::string refusal;
  // The identity is tested before the lock is tried, so a different file that took over the path
  // is not locked.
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
  // st_rdev is the device the node stands for; st_dev would be the file system holding the node.
  // Mounts only cause warnings, and the write still goes ahead.
  for (const Mount& mount : mountsOnDisk(status.st_rdev)) {
    report(drive, "warning: " + mount.source + " is mounted on " + mount.mountPoint);
  }
}

void DriveMap::reportHostError(const Drive& drive, int error) { report(drive, std::strerror(error)); }

void DriveMap::report(const Drive& drive, const std::string& what) {
  std::fprintf(err_, "kavrex: %s: %s\n", drive.setup.path.c_str(), what.c_str());
}

TableReread DriveMap::rereadPartitionTables(std::uint8_t number) {
  const Drive* drive = find(number);
  if (drive == nullptr || !drive->blockDevice) return TableReread::notADisk;
  // The qualifier is needed: the bare name would find this member function, which takes a drive
  // number instead of a descriptor.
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

Drive* DriveMap::findPresent(std::uint8_t number) {
  return const_cast<Drive*>(std::as_const(*this).find(number));
}

const Drive* DriveMap::find(std::uint8_t number) const {
  for (const Drive& drive : drives_) {
    // The first drive with this number decides; if it is absent, the search ends with null.
    if (drive.number == number) return drive.present ? &drive : nullptr;
  }
  return nullptr;
}

std::uint8_t DriveMap::presentHardDisks() const {
  return static_cast<std::uint8_t>(std::count_if(drives_.begin(), drives_.end(), [](const Drive& d) {
    return d.present && !d.diskette;
  }));
}

std::uint8_t DriveMap::presentDiskettes() const {
  return static_cast<std::uint8_t>(std::count_if(drives_.begin(), drives_.end(), [](const Drive& d) {
    return d.present && d.diskette;
  }));
}

// Called after the transfer was tried, so refused ones are recorded too. A buffer that is too
// small throws earlier and leaves no record.
TransferResult DriveMap::logged(TransferRecord record) {
  if (transferLog_ != nullptr) transferLog_->push_back(record);
  return record.result;
}

TransferResult DriveMap::read(std::uint8_t number, std::uint64_t lba, std::uint32_t count,
                              std::span<std::uint8_t> out) {
  return logged(TransferRecord{number, false, lba, count, carryOutRead(number, lba, count, out)});
}

TransferResult DriveMap::write(std::uint8_t number, std::uint64_t lba, std::uint32_t count,
                               std::span<const std::uint8_t> in) {
  return logged(TransferRecord{number, true, lba, count, carryOutWrite(number, lba, count, in)});
}

TransferResult DriveMap::carryOutRead(std::uint8_t number, std::uint64_t lba, std::uint32_t count,
                                      std::span<std::uint8_t> out) {
  // The buffer must hold the full count even if the end of the medium or a fault will cut the
  // transfer short.
  if (out.size() < std::size_t{count} * kSectorBytes) throw std::invalid_argument("read buffer");
  Drive* drive = findPresent(number);
  if (drive == nullptr) return {0, TransferError::absent};
  std::uint64_t readable = sectorsInside(*drive, lba, count);
  TransferError stop = readable < count ? TransferError::endOfMedium : TransferError::none;
  // Only the part inside the file is searched. On a drive of 100 sectors, a read of 8 at 96 with a
  // fault at 98 first shrinks to 4, then to 2, and injectedFault replaces endOfMedium.
  if (const auto faultLba = firstFault(drive->setup, FaultKind::readSector, lba, readable)) {
    readable = *faultLba - lba;
    stop = TransferError::injectedFault;
  }
  const std::size_t bytes = static_cast<std::size_t>(readable) * kSectorBytes;
  if (!readExact(drive->fd, out.first(bytes), lba * kSectorBytes)) {
    reportHostError(*drive, errno);
    return {0, TransferError::hostError};
  }
  return {static_cast<std::uint32_t>(readable), stop};
}

TransferResult DriveMap::carryOutWrite(std::uint8_t number, std::uint64_t lba, std::uint32_t count,
                                       std::span<const std::uint8_t> in) {
  if (in.size() < std::size_t{count} * kSectorBytes) throw std::invalid_argument("write buffer");
  Drive* drive = findPresent(number);
  if (drive == nullptr) return {0, TransferError::absent};
  // This comes before the range and access checks, so a refusal uses up one change without
  // reopening the file. With two changes pending, two writes are refused and the third goes on;
  // reads leave the count alone.
  if (drive->pendingChanges > 0) {
    --drive->pendingChanges;
    return {0, TransferError::diskChanged};
  }
  // Like a real drive (and SeaBIOS on QEMU), the sectors before the end or
  // a fault are written; the file never grows.
  std::uint64_t writable = sectorsInside(*drive, lba, count);
  TransferError stop = writable < count ? TransferError::endOfMedium : TransferError::none;
  // A write with no sector inside the file skips the reopen, so it takes no lock. The reopen
  // precedes the fault search, so a file that cannot be written gives notWritable even where a
  // fault is set.
  if (writable > 0 && !openForWriting(*drive)) return {0, TransferError::notWritable};
  if (const auto faultLba = firstFault(drive->setup, FaultKind::writeSector, lba, writable)) {
    writable = *faultLba - lba;
    stop = TransferError::injectedFault;
  }
  const std::size_t bytes = static_cast<std::size_t>(writable) * kSectorBytes;
  // Success is returned only after fdatasync accepts the data, and the sync is skipped when there
  // was nothing to write. A failure counts as 0 sectors, though part of the data may have reached
  // the file.
  if (!writeExact(drive->fd, in.first(bytes), lba * kSectorBytes) ||
      (bytes > 0 && ::fdatasync(drive->fd) != 0)) {
    reportHostError(*drive, errno);
    return {0, TransferError::hostError};
  }
  return {static_cast<std::uint32_t>(writable), stop};
}

namespace {

constexpr std::uint64_t kSectorsPerMiB = 2048;
constexpr std::uint64_t kKiBShownBelowSectors = 64 * kSectorsPerMiB;

// Diskettes and other small images in KiB unless they are whole MiB.
std::string sizeText(std::uint64_t sectors) {
  // An image of 2880 sectors shows as 1440 KiB and one of 4096 as 2 MiB. From 64 MiB on, a
  // remainder below one MiB is dropped.
  if (sectors < kKiBShownBelowSectors && sectors % kSectorsPerMiB != 0) {
    return std::to_string(sectors / 2) + " KiB";
  }
  return std::to_string(sectors / kSectorsPerMiB) + " MiB";
}

const char* extensionsText(const Drive& drive) {
  if (drive.diskette) return "none";
  return drive.setup.noExtensions ? "off (--no-ext)" : "yes";
}

// Each item starts with its own space, so a drive without faults adds nothing to the line. A
// diskChanged fault has no sector to show.
void printFaults(const Drive& drive, std::FILE* out) {
  for (const Fault& fault : drive.setup.faults) {
    switch (fault.kind) {
      case FaultKind::readSector:
        std::fprintf(out, " fault=read@%" PRIu64, fault.lba);
        break;
      case FaultKind::writeSector:
        std::fprintf(out, " fault=write@%" PRIu64, fault.lba);
        break;
      case FaultKind::diskChanged:
        std::fprintf(out, " fault=changed");
        break;
    }
  }
}

}  // namespace

// Prints one line per drive in list order, the hard disks before the diskette. An absent drive was
// never measured, so its line ends after the path.
void printDriveMap(DriveMap& drives, std::FILE* out) {
  if (drives.drives().empty()) {
    std::fprintf(out, "no drives\n");
    return;
  }
  for (const Drive& drive : drives.drives()) {
    std::fprintf(out, "%02Xh %-5s %s", drive.number, drive.label.c_str(), drive.setup.path.c_str());
    if (!drive.present) {
      std::fprintf(out, " absent\n");
      continue;
    }
    std::fprintf(out, " %" PRIu64 " sectors (%s) C/H/S %u/%u/%u by %s extensions %s", drive.sectors,
                 sizeText(drive.sectors).c_str(), drive.geometry.cylinders, drive.geometry.heads,
                 drive.geometry.sectorsPerTrack, drive.geometrySource.c_str(), extensionsText(drive));
    printFaults(drive, out);
    std::fprintf(out, "\n");
  }
}

}  // namespace kavrex::platform

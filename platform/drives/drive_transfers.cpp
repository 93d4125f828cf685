/*
 * Carries out sector reads and writes on a drive's host file and returns how many sectors went
 * through and what stopped them. The public calls wrap a worker whose result passes through one
 * logging step. A request is clipped to the file, then to the nearest injected fault, and only the
 * run left over reaches pread or pwrite. Sectors read or written are remembered, and a later write
 * compares that memory with the file before it changes anything. While writes are held, syncing
 * waits for the flush call.
 */
#include "platform/drives/drive_map.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include "common/chs.hpp"

// Sector transfers: reads and writes that stop at the end of the file or at
// an injected fault, flushed writes, and the transfer log.

namespace kavrex::platform {
namespace {

// The first sector of [first, first + count) that fails for this kind.
std::optional<std::uint64_t> firstFault(const DriveSpec& setup, FaultKind kind, std::uint64_t first,
                                        std::uint64_t count) {
  std::optional<std::uint64_t> found;
  for (const Fault& fault : setup.faults) {
    // Subtracting first, once lba is known not to lie below it, avoids computing first + count,
    // which could overflow; a count of 0 matches nothing.
    if (fault.kind != kind || fault.lba < first || fault.lba - first >= count) continue;
    // The faults need not be sorted, so the lowest match wins: 9 and 7 in a range from 5 give 7.
    if (!found || fault.lba < *found) found = fault.lba;
  }
  return found;
}

// How many of [lba, lba + count) lie inside the drive's file.
std::uint64_t sectorsInside(const Drive& drive, std::uint64_t lba, std::uint64_t count) {
  // Must come before the unsigned subtraction, which would wrap past the end. With 100 sectors,
  // lba 98 and count 4 give 2.
  if (lba >= drive.sectors) return 0;
  return std::min(count, drive.sectors - lba);
}
// Moves whole sectors; false with errno set if the host refused or the file
// ended early.
bool readExact(int fd, std::span<std::uint8_t> out, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = pread(fd, out.data() + done, out.size() - done,
                              static_cast<off_t>(offset + done));
    // An interrupted call moved nothing, so it is repeated; a short read advances done and the
    // loop asks for the rest.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // End of file leaves errno unset by pread, and the callers report errno, so one is supplied.
      if (got == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// On false, the leading bytes may already be in the file: progress is not undone.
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

// A sector this run has seen, read again: it must still hold what was seen.
bool DriveMap::sectorStillAsRead(Drive& drive, std::uint64_t lba) {
  // A sector without a remembered copy has nothing to contradict and costs no host read.
  if (!drive.seen.contains(lba)) return true;
  std::array<std::uint8_t, kSectorBytes> current{};
  if (!readExact(drive.fd, current, lba * kSectorBytes)) {
    reportHostError(drive, errno);
    return false;
  }
  return unchangedSinceRead(drive, lba, current);
}

// Just before a write: every sector of it that this run has seen. After one
// did not hold what was seen, the drive takes no more writes.
bool DriveMap::stillAsRead(Drive& drive, std::uint64_t lba, std::uint64_t count) {
  // The flag has to be tested here, since sectors never seen would pass the check below even after
  // a mismatch elsewhere.
  if (drive.changedUnderRun) return false;
  for (std::uint64_t sector = lba; sector < lba + count; ++sector) {
    if (!sectorStillAsRead(drive, sector)) return false;
  }
  return true;
}

// For sectors that need not be adjacent. An absent drive gives true, leaving it to the write
// itself to answer absent.
bool DriveMap::stillAsRead(std::uint8_t number, std::span<const std::uint64_t> lbas) {
  Drive* drive = findPresent(number);
  if (drive == nullptr) return true;
  if (drive->changedUnderRun) return false;
  return std::ranges::all_of(lbas, [&](std::uint64_t lba) { return sectorStillAsRead(*drive, lba); });
}

TransferResult DriveMap::logged(TransferRecord record) {
  if (transferLog_ != nullptr) transferLog_->push_back(record);
  const TransferError error = record.result.error;
  // A disk change goes to the transfer log but is not kept as a failure. The flag stored with a
  // failure is true when the host refused, false for an absent drive, the end of the medium or an
  // injected fault.
  if (error != TransferError::none && error != TransferError::diskChanged) {
    failedTransfers_.push_back({record, error == TransferError::hostError || error == TransferError::notWritable});
  }
  return record.result;
}

TransferResult DriveMap::read(std::uint8_t number, std::uint64_t lba, std::uint32_t count,
                              std::span<std::uint8_t> out) {
  // The transfer runs while the record is being built, so a buffer that is too short throws before
  // anything is logged.
  return logged(TransferRecord{number, false, lba, count, carryOutRead(number, lba, count, out)});
}

TransferResult DriveMap::write(std::uint8_t number, std::uint64_t lba, std::uint32_t count,
                               std::span<const std::uint8_t> in) {
  return logged(TransferRecord{number, true, lba, count, carryOutWrite(number, lba, count, in)});
}

TransferResult DriveMap::carryOutRead(std::uint8_t number, std::uint64_t lba, std::uint32_t count,
                                      std::span<std::uint8_t> out) {
  if (out.size() < std::size_t{count} * kSectorBytes) throw std::invalid_argument("read buffer");
  Drive* drive = findPresent(number);
  if (drive == nullptr) return {0, TransferError::absent};
  std::uint64_t readable = sectorsInside(*drive, lba, count);
  TransferError stop = readable < count ? TransferError::endOfMedium : TransferError::none;
  // Searches only the sectors inside the file, so a fault beyond the end never replaces
  // endOfMedium. With 100 sectors, lba 98, count 4 and a fault at 99, one sector is read and
  // injectedFault is returned.
  if (const auto faultLba = firstFault(drive->setup, FaultKind::readSector, lba, readable)) {
    readable = *faultLba - lba;
    stop = TransferError::injectedFault;
  }
  const std::size_t bytes = static_cast<std::size_t>(readable) * kSectorBytes;
  if (!readExact(drive->fd, out.first(bytes), lba * kSectorBytes)) {
    reportHostError(*drive, errno);
    return {0, TransferError::hostError};
  }
  // Only what was really read becomes the reference for later writes; sectors at or after the stop
  // are left out.
  remember(*drive, lba, out.first(bytes));
  return {static_cast<std::uint32_t>(readable), stop};
}

TransferResult DriveMap::carryOutWrite(std::uint8_t number, std::uint64_t lba, std::uint32_t count,
                                       std::span<const std::uint8_t> in) {
  if (in.size() < std::size_t{count} * kSectorBytes) throw std::invalid_argument("write buffer");
  Drive* drive = findPresent(number);
  if (drive == nullptr) return {0, TransferError::absent};
  // Each pending change uses up one write attempt, before the range or the host file is looked at.
  if (drive->pendingChanges > 0) {
    --drive->pendingChanges;
    return {0, TransferError::diskChanged};
  }
  // Like a real drive (and SeaBIOS on QEMU), the sectors before the end or
  // a fault are written; the file never grows.
  std::uint64_t writable = sectorsInside(*drive, lba, count);
  TransferError stop = writable < count ? TransferError::endOfMedium : TransferError::none;
  // Comes before the checks and the write because it may replace drive->fd. A write wholly past
  // the end skips it and gets endOfMedium.
  if (writable > 0 && !openForWriting(*drive)) return {0, TransferError::notWritable};
  if (const auto faultLba = firstFault(drive->setup, FaultKind::writeSector, lba, writable)) {
    writable = *faultLba - lba;
    stop = TransferError::injectedFault;
  }
  // Looks only before any write fault found above, so of the two kinds the lower sector decides.
  const std::optional<std::uint64_t> killLba = firstFault(drive->setup, FaultKind::killBeforeWrite, lba, writable);
  if (killLba) writable = *killLba - lba;
  if (writable > 0 && !stillAsRead(*drive, lba, writable)) return {0, TransferError::notWritable};
  const std::size_t bytes = static_cast<std::size_t>(writable) * kSectorBytes;
  // Set before the attempt, since a write that fails halfway may still have altered the file.
  if (bytes > 0) drive->written = true;
  // The sync runs only after a complete write, so errno belongs to whichever call failed. Held
  // writes skip it and are marked unflushed below.
  if (!writeExact(drive->fd, in.first(bytes), lba * kSectorBytes) ||
      (bytes > 0 && !writesHeld_ && ::fdatasync(drive->fd) != 0)) {
    reportHostError(*drive, errno);
    return {0, TransferError::hostError};
  }
  // The new contents replace the remembered ones; otherwise the next write to these sectors would
  // take this run's own data for a foreign change.
  remember(*drive, lba, in.first(bytes));
  if (bytes > 0 && writesHeld_) drive->unflushed = true;
  // Sectors before the kill point are already written, and synced unless writes are held. This
  // happens even when the kill point is the first sector and nothing was written.
  if (killLba) ::kill(::getpid(), SIGKILL);
  return {static_cast<std::uint32_t>(writable), stop};
}

bool DriveMap::wroteTo(std::uint8_t number) const {
  const Drive* drive = find(number);
  return drive != nullptr && drive->written;
}

// True also when the drive is absent or has nothing waiting, so it can be called without checking
// first.
bool DriveMap::flushWrites(std::uint8_t number) {
  Drive* drive = findPresent(number);
  if (drive == nullptr || !drive->unflushed) return true;
  drive->unflushed = false;
  if (::fdatasync(drive->fd) == 0) return true;
  reportHostError(*drive, errno);
  return false;
}

}  // namespace kavrex::platform

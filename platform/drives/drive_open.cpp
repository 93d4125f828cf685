/*
 * Builds the drive map and owns the life of its host descriptors. fromOptions completes the
 * configuration, the constructor turns it into numbered drives, and open fills in each one or
 * leaves it absent with a report. closeAll ends what open began, for the destructor and for move
 * assignment. Messages pass through report and say, which prints them or queues them while reports
 * are held.
 */
#include "platform/drives/drive_map.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/chs.hpp"
#include "platform/drives/geometry_choice.hpp"
#include "platform/drives/host_disks.hpp"
#include "platform/drives/sector_file.hpp"

// The map's drives: opened read-only by path, with their size, identity and
// geometry, and found by BIOS number.

namespace kavrex::platform {
namespace {

std::string hardDiskLabel(std::size_t index) { return "HDD#" + std::to_string(index + 1); }

// Each diskChanged fault counts once, so giving it three times makes pendingChanges start at 3.
std::uint32_t changeCount(const DriveSpec& setup) {
  return static_cast<std::uint32_t>(std::count_if(
      setup.faults.begin(), setup.faults.end(),
      [](const Fault& fault) { return fault.kind == FaultKind::diskChanged; }));
}

}  // namespace

DriveMap DriveMap::fromOptions(const DriveOptions& options, std::FILE* err) {
  DriveConfig config = options.drives;
  if (!options.hardDisksGiven) {
    // The host's own disks stand in only when the command line named no hard
    // disk; a run on images never reaches for a real drive.
    config.hardDisks.clear();
    // The order of the paths sets the BIOS numbers: the first becomes 80h, the next 81h.
    for (const std::string& path : hostDiskPaths(options.sysfsRoot)) {
      config.hardDisks.push_back(DriveSpec{path, std::nullopt, false, {}});
    }
    // The host's floppy is considered only inside this branch, so naming a hard disk image keeps
    // it out too.
    if (!options.floppyGiven && hostHasFloppy(options.sysfsRoot)) {
      config.floppy = DriveSpec{kHostFloppyPath, std::nullopt, false, {}};
    }
  }
  config.sysfsRoot = options.sysfsRoot;
  return DriveMap(std::move(config), err);
}

DriveMap::DriveMap(DriveConfig config, std::FILE* err)
    : sysfsRoot_(std::move(config.sysfsRoot)), err_(err) {
  // Disks past the eighth are dropped here without a message, which keeps the numbers within 80h
  // to 87h.
  const std::size_t hardDisks = std::min(config.hardDisks.size(), kMaxHardDisks);
  for (std::size_t index = 0; index < hardDisks; ++index) {
    Drive drive;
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
  // Opening comes last, when the list no longer grows, so no drive is relocated while it holds a
  // descriptor. open also needs sysfsRoot_ and err_, which are set by now.
  for (Drive& drive : drives_) open(drive);
}

DriveMap::~DriveMap() { closeAll(); }

DriveMap::DriveMap(DriveMap&& other) noexcept
    : drives_(std::move(other.drives_)),
      sysfsRoot_(std::move(other.sysfsRoot_)),
      err_(other.err_),
      transferLog_(other.transferLog_),
      failedTransfers_(std::move(other.failedTransfers_)),
      reportsHeld_(other.reportsHeld_),
      heldReports_(std::move(other.heldReports_)),
      writesHeld_(other.writesHeld_) {
  // The source's destructor still runs closeAll. With its list empty, it cannot close descriptors
  // that now belong to this map.
  other.drives_.clear();
  other.transferLog_ = nullptr;
}

DriveMap& DriveMap::operator=(DriveMap&& other) noexcept {
  if (this != &other) {
    // A Drive does not close its descriptor when destroyed, so the old ones must be closed before
    // the list is overwritten.
    closeAll();
    drives_ = std::move(other.drives_);
    sysfsRoot_ = std::move(other.sysfsRoot_);
    err_ = other.err_;
    transferLog_ = other.transferLog_;
    failedTransfers_ = std::move(other.failedTransfers_);
    reportsHeld_ = other.reportsHeld_;
    heldReports_ = std::move(other.heldReports_);
    writesHeld_ = other.writesHeld_;
    other.drives_.clear();
    other.transferLog_ = nullptr;
  }
  return *this;
}

void DriveMap::closeAll() {
  for (Drive& drive : drives_) {
    // Held writes a run left unflushed (it stopped early) still reach the disk.
    if (drive.fd >= 0 && drive.unflushed) ::fdatasync(drive.fd);
    if (drive.fd >= 0) ::close(drive.fd);
    // Marks the descriptor as gone, so a second pass skips this drive.
    drive.fd = -1;
  }
}

// Each early return leaves present false: find then hides the drive, though drives() still lists
// it.
void DriveMap::open(Drive& drive) {
  const SectorFile file = openSectorFile(drive.setup.path, HostAccess::read);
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
  drive.identity = file.identity;
  drive.blockDevice = file.blockDevice;
  const auto bytes = static_cast<std::uint64_t>(end);
  // Rounds down, so a file of 1000 bytes has one sector and its last 488 bytes are out of reach. A
  // file under 512 bytes is present with zero sectors.
  drive.sectors = bytes / kSectorBytes;
  drive.present = true;
  // The geometry may follow the table, as QEMU's does: read past faults.
  std::array<std::uint8_t, kSectorBytes> first{};
  const ssize_t got = ::pread(file.fd, first.data(), first.size(), 0);
  // A failed read counts as zero bytes, not as an error: the drive stays present and its geometry
  // is chosen without a first sector.
  const std::size_t firstBytes = got > 0 ? static_cast<std::size_t>(got) : 0;
  const ChosenGeometry chosen = chooseGeometry(drive.setup, drive.diskette, bytes,
                                               std::span(first).first(firstBytes), sysfsRoot_);
  drive.geometry = chosen.geometry.reported;
  drive.addressableCylinders = chosen.geometry.addressableCylinders;
  drive.geometrySource = chosen.source;
  drive.pendingChanges = changeCount(drive.setup);
}

void DriveMap::reportHostError(const Drive& drive, int error) { report(drive, std::strerror(error)); }

void DriveMap::report(const Drive& drive, const std::string& what) {
  say("kavrex: " + drive.setup.path + ": " + what);
}

void DriveMap::say(const std::string& line) {
  if (reportsHeld_) {
    heldReports_.push_back(line);
    return;
  }
  std::fprintf(err_, "%s\n", line.c_str());
}

void DriveMap::holdReports() { reportsHeld_ = true; }

void DriveMap::releaseReports() {
  // The flag must drop before the loop. Otherwise say would append to the very list being walked.
  reportsHeld_ = false;
  for (const std::string& line : heldReports_) say(line);
  heldReports_.clear();
}
Drive* DriveMap::findPresent(std::uint8_t number) {
  // Casting const away is sound because this map is not const here, and it keeps the lookup rule
  // in find alone.
  return const_cast<Drive*>(std::as_const(*this).find(number));
}

// An absent drive and an unknown number both give nullptr. The pointer leads into drives_, so it
// must not outlive the map.
const Drive* DriveMap::find(std::uint8_t number) const {
  for (const Drive& drive : drives_) {
    if (drive.number == number) return drive.present ? &drive : nullptr;
  }
  return nullptr;
}

std::uint8_t DriveMap::presentHardDisks() const {
  // Counts drives rather than giving the highest number: with 80h absent and 81h present the
  // answer is 1.
  return static_cast<std::uint8_t>(std::count_if(drives_.begin(), drives_.end(), [](const Drive& d) {
    return d.present && !d.diskette;
  }));
}

std::uint8_t DriveMap::presentDiskettes() const {
  return static_cast<std::uint8_t>(std::count_if(drives_.begin(), drives_.end(), [](const Drive& d) {
    return d.present && d.diskette;
  }));
}

}  // namespace kavrex::platform

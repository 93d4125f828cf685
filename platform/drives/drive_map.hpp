#pragma once
// The PC's drives: BIOS drive numbers mapped to host files or block devices.
// HDD#1..HDD#8 are 80h..87h, A: is 00h. A host path that cannot be opened,
// or that is neither a regular file nor a block device, leaves its drive
// absent to the BIOS.
//
// Every host file is opened read-only when the map is built; the first write
// to a drive reopens it for writing, and only if the path still leads to the
// file that was read. The writer then holds exclusive locks on it until the
// map closes, and a disk with a mounted partition (or a swap area in use)
// earns a warning. A
// command that will write says so before its first question
// (prepareToWrite), so that these refusals and warnings come before the
// user is asked anything.
//
// No write undoes another program's change: the map keeps each sector as
// this run last read (or wrote) it, and a write of such a sector first reads
// it again; when it differs the write is refused, and so is every later
// write to that drive. Each write is flushed to the host before it reports
// success, and an image never grows. Injected faults act here, at the host
// side of the BIOS, so every caller sees them the same way.

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/bios_disk_calls.hpp"
#include "common/chs.hpp"
#include "platform/drives/block_device.hpp"
#include "platform/drives/sector_file.hpp"

namespace kavrex::platform {

// Counts, not BIOS maximum values.
struct GeometryCounts {
  std::uint32_t cylinders = 0;
  std::uint32_t heads = 0;
  std::uint32_t sectorsPerTrack = 0;
  friend bool operator==(const GeometryCounts&, const GeometryCounts&) = default;
};

// killBeforeWrite: the process ends by SIGKILL just before it writes the
// sector, the sectors before it in the same transfer written and flushed:
// what a kill -9 (or, for the disk, a power cut) at that point leaves.
enum class FaultKind { readSector, writeSector, diskChanged, killBeforeWrite };

struct Fault {
  FaultKind kind = FaultKind::readSector;
  std::uint64_t lba = 0;  // all kinds but diskChanged
  friend bool operator==(const Fault&, const Fault&) = default;
};

// One drive as the platform options describe it.
struct DriveSpec {
  std::string path;
  std::optional<GeometryCounts> geometry;  // --geometry, else the default rule
  bool noExtensions = false;         // --no-ext
  std::vector<Fault> faults;         // --fault
};

struct DriveConfig {
  std::vector<DriveSpec> hardDisks;  // BIOS order: 80h first
  std::optional<DriveSpec> floppy;   // A:
  std::string sysfsRoot = {};        // where the BIOS's own geometries are looked up; empty: nowhere
};

inline constexpr std::uint8_t kFloppyDrive = 0x00;
inline constexpr std::size_t kMaxHardDisks = 8;

// The part of the platform options (platform/options/) that says which host
// files the drives are.
struct DriveOptions {
  DriveConfig drives;          // resolved later if no --hdd was given
  bool hardDisksGiven = false; // any --hdd seen
  bool floppyGiven = false;
  std::string sysfsRoot = "/sys";
};

// One mapped drive. Present only if its host file opened.
struct Drive {
  std::uint8_t number = 0;
  std::string label;  // "HDD#1" .. "HDD#8", "FD#1"
  DriveSpec setup;
  bool diskette = false;
  bool present = false;
  std::uint64_t sectors = 0;  // whole 512-byte sectors of the host file
  GeometryCounts geometry;          // what function 08h reports
  std::uint32_t addressableCylinders = 0;
  std::string geometrySource;  // what the geometry was taken from (geometry_choice.hpp)
  std::uint32_t pendingChanges = 0;  // writes still to answer "diskette changed"

  int fd = -1;
  FileIdentity identity;  // of the file opened at the start
  bool blockDevice = false;
  bool writable = false;
  bool writeOpenFailed = false;
  bool written = false;  // some write of this run reached the host file
  bool mountsWarned = false;
  // Each sector as this run last read or wrote it, for the check before a
  // write; and whether a write found one changed by someone else.
  std::map<std::uint64_t, std::array<std::uint8_t, kSectorBytes>> seen;
  bool changedUnderRun = false;
  bool unflushed = false;  // written since its last flush (held writes only)
};

// Why a host transfer stopped.
enum class TransferError {
  none,
  absent,          // no such drive, or its host file did not open
  endOfMedium,     // the run passes the end of the host file
  injectedFault,   // --fault read@ / write@
  diskChanged,     // --fault changed
  notWritable,     // reopening for writing failed or was refused
  hostError,       // the host refused a read, write or flush
};

// What came of a re-read of a drive's partition tables.
enum class TableReread {
  notADisk,  // an image file, or no such drive: the kernel keeps no tables of it
  done,
  busy,      // a partition is in use; the kernel keeps the old tables
  failed,
};

struct TransferResult {
  std::uint32_t sectorsDone = 0;
  TransferError error = TransferError::none;
  bool ok() const { return error == TransferError::none; }
};

// One read or write the map was asked for, as it ended: how tests learn
// which sectors a run reads and writes, and in what order.
struct TransferRecord {
  std::uint8_t drive = 0;
  bool write = false;
  std::uint64_t lba = 0;
  std::uint32_t count = 0;  // sectors asked for
  TransferResult result;
};

// A read or write of this run that failed, and whether the map said why on
// its error stream, as it does for a host error and a refused write (the
// reopen, the lock, a changed sector), at that transfer or an earlier one.
// An injected fault and the end of the file are the caller's to say.
struct FailedTransfer {
  TransferRecord transfer;
  bool said = false;
};

class DriveMap {
 public:
  // Fills in the host's disks where the options named none and opens every
  // drive; each path that does not open is reported on err, once.
  static DriveMap fromOptions(const DriveOptions& options, std::FILE* err);
  explicit DriveMap(DriveConfig config, std::FILE* err = stderr);
  ~DriveMap();
  DriveMap(DriveMap&& other) noexcept;
  DriveMap& operator=(DriveMap&& other) noexcept;
  DriveMap(const DriveMap&) = delete;
  DriveMap& operator=(const DriveMap&) = delete;

  // The drive with this BIOS number if it is present, else nullptr.
  const Drive* find(std::uint8_t number) const;
  // Every drive named, present or not, hard disks first in BIOS order.
  const std::vector<Drive>& drives() const { return drives_; }
  // Whether any write of this run reached the drive's host file, even one
  // that failed on the way: false means the drive holds what it held when
  // the map opened it.
  bool wroteTo(std::uint8_t number) const;
  std::uint8_t presentHardDisks() const;
  // Where the kernel's view of the host's disks is read; empty: nowhere.
  const std::string& sysfsRoot() const { return sysfsRoot_; }
  std::uint8_t presentDiskettes() const;

  // Reads sectors [lba, lba + count) into out (count * 512 bytes). Sectors
  // before an injected fault or the end of the file are read.
  TransferResult read(std::uint8_t number, std::uint64_t lba, std::uint32_t count,
                      std::span<std::uint8_t> out);
  // Writes sectors [lba, lba + count) from in. Sectors before the end of the
  // file or an injected write fault are written; an injected diskette change
  // writes nothing. Flushed before it returns, unless writes are held. An
  // injected kill ends the process in here.
  TransferResult write(std::uint8_t number, std::uint64_t lba, std::uint32_t count,
                       std::span<const std::uint8_t> in);

  // Held writes are not flushed one by one: a run that writes many sectors
  // flushes each drive where the order matters and once at the end
  // (flushWrites), so a restore costs a few flushes, not one a sector.
  void holdWrites(bool held) { writesHeld_ = held; }
  // Puts the drive's writes since its last flush on the host's disk; true
  // when there were none. A failure is said on the map's error stream.
  bool flushWrites(std::uint8_t number);

  // Before the first question of a command that may write the drive: the
  // checks of the first write (the path still leads to the file read, no
  // other program holds a lock on it) and the warning of what of it is
  // mounted, each said on the error stream. With holdLock the drive stays
  // open for writing and locked from now on; otherwise the locks are
  // tested and let go, and the first write takes them again. False when the
  // drive cannot be written; true for a drive that is not present (its
  // reads fail on their own).
  bool prepareToWrite(std::uint8_t number, bool holdLock);

  // What is mounted or swapped to of the drive: of the disk and its
  // partitions, or, for an image file, of every loop device it backs.
  std::vector<Mount> mounts(std::uint8_t number) const;

  // Whether a write was refused because its sector had changed since this
  // run read it.
  bool sectorChangedSinceRead() const;

  // Every read and write of this run that failed, in order. A "diskette
  // changed" answer is none: its caller writes again.
  const std::vector<FailedTransfer>& failedTransfers() const { return failedTransfers_; }

  // Before the first write of a job of several sectors (an install, a
  // restore): each of `lbas` this run has read must still hold what it
  // read, as each write will check, so that another program's change stops
  // the job before any of it is written, not half-way. A changed sector is
  // said as a refused write says it, and the drive then takes no writes.
  // True for a drive that is not present (its writes fail on their own).
  bool stillAsRead(std::uint8_t number, std::span<const std::uint64_t> lbas);

  // After writes that changed a host disk's partition tables: asks the
  // kernel to read them again. A busy disk and any other failure are said
  // on the map's error stream.
  TableReread rereadPartitionTables(std::uint8_t number);

  // While held, the map's lines on the error stream wait, for as long as a
  // terminal session owns the screen; released, they come out in order.
  void holdReports();
  void releaseReports();

  // Every later read and write is appended to `log` (nullptr: none is);
  // the log must outlive the map or be unset first.
  void recordTransfersIn(std::vector<TransferRecord>* log) { transferLog_ = log; }

 private:
  void open(Drive& drive);
  bool openForWriting(Drive& drive);
  int reopenForWriting(const Drive& drive);
  bool stillAtItsPath(Drive& drive);
  void warnOfMounts(Drive& drive);
  std::vector<Mount> mountsOf(const Drive& drive) const;
  bool unchangedSinceRead(Drive& drive, std::uint64_t lba, std::span<const std::uint8_t> current);
  bool stillAsRead(Drive& drive, std::uint64_t lba, std::uint64_t count);
  bool sectorStillAsRead(Drive& drive, std::uint64_t lba);
  void remember(Drive& drive, std::uint64_t lba, std::span<const std::uint8_t> sectors);
  void reportHostError(const Drive& drive, int error);
  void report(const Drive& drive, const std::string& what);
  void say(const std::string& line);
  Drive* findPresent(std::uint8_t number);
  void closeAll();
  TransferResult logged(TransferRecord record);
  TransferResult carryOutRead(std::uint8_t number, std::uint64_t lba, std::uint32_t count,
                              std::span<std::uint8_t> out);
  TransferResult carryOutWrite(std::uint8_t number, std::uint64_t lba, std::uint32_t count,
                               std::span<const std::uint8_t> in);

  std::vector<Drive> drives_;
  std::string sysfsRoot_;
  std::FILE* err_ = stderr;
  std::vector<TransferRecord>* transferLog_ = nullptr;
  std::vector<FailedTransfer> failedTransfers_;
  bool reportsHeld_ = false;
  std::vector<std::string> heldReports_;
  bool writesHeld_ = false;
};

}  // namespace kavrex::platform

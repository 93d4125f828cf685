#pragma once
// The BIOS fixed-disk and diskette service (INT 13h) over host disks.
//
// One implementation serves the tool's own sector transfers (called directly)
// and the boot code running in the emulated PC (reached through the interrupt
// hook, which unpacks the registers and the disk address packet and calls
// these). The service never sees registers or emulated memory.
//
// Functions 02h, 03h, 08h, 41h, 42h, 43h. Every transfer is one call for one
// run of sectors; a failure reports carry set and a status in AH, with the
// statuses SeaBIOS under QEMU gives for the same request:
//   01h  unmapped or absent drive, count 0 or above 128 (02h/03h), a start
//        outside the CHS range (sector 0 or above the sectors per track, head
//        or cylinder past the last), 41h/42h/43h on a diskette or a drive
//        without extensions, a 42h/43h start at or past the last sector
//   09h  42h/43h count above 128
//   0Ch  a hard disk transfer that fails: the run passes the end of the
//        image, an injected fault, a host error
//   20h  the same for a diskette (SeaBIOS's answer for a sector the medium
//        lacks)
//   03h  the host file could not be reopened for writing
//   06h  an injected diskette change (--fault changed)
// The CHS range is the 08h geometry, plus one cylinder on hard disks: like
// SeaBIOS, 08h keeps the last cylinder out of its answer but 02h/03h reach
// it. A CHS run that starts in range may go on past the last head and
// cylinder, as SeaBIOS lets it; a start beyond the CHS range needs 42h/43h.

#include <cstdint>
#include <span>

#include "platform/drives/drive_map.hpp"

namespace kavrex::platform {

// AH after a call. Carry is set exactly when the status is not success.
enum class DiskStatus : std::uint8_t {
  success = 0x00,
  invalidFunction = 0x01,  // also a bad parameter, as SeaBIOS reports it
  addressMarkNotFound = 0x02,
  writeProtected = 0x03,
  sectorNotFound = 0x04,
  diskChanged = 0x06,
  dmaBoundary = 0x09,
  unsupportedTrack = 0x0C,  // SeaBIOS's answer for a failed hard disk transfer
  uncorrectableRead = 0x10,
  controllerFailure = 0x20,
  seekFailed = 0x40,
  timeout = 0x80,
  driveNotReady = 0xAA,
  writeFault = 0xCC,
};

struct DiskReply {
  DiskStatus status = DiskStatus::success;
  // AL after 02h/03h: on success the count; when a parameter is refused the
  // count as passed (the BIOS leaves AL); when a transfer fails the sectors
  // moved before it. For 42h/43h the blocks moved.
  std::uint8_t sectorsDone = 0;
  bool carry() const { return status != DiskStatus::success; }
};

// Registers of functions 02h and 03h, packed as the BIOS takes them.
struct ChsRequest {
  std::uint8_t drive = 0;  // DL
  std::uint16_t cx = 0;    // CH cylinder bits 0-7, CL bits 6-7 cylinder 8-9, bits 0-5 sector
  std::uint8_t dh = 0;     // head
  std::uint8_t count = 0;  // AL
};

// Reply of function 08h. On failure CX is 0 and the rest says nothing.
struct DriveParameters {
  DiskStatus status = DiskStatus::success;
  std::uint16_t cx = 0;         // last cylinder (10 bits, packed as in CX) and sectors per track
  std::uint8_t dh = 0;          // last head
  std::uint8_t driveCount = 0;  // DL: present drives of the same kind
  std::uint8_t floppyType = 0;  // BL, diskettes only: 1 360K, 2 1.2M, 3 720K, 4 1.44M, 5 2.88M
  bool carry() const { return status != DiskStatus::success; }
};

// Reply of function 41h. On failure BX is the value passed in.
struct ExtensionsReply {
  DiskStatus status = DiskStatus::success;
  std::uint16_t bx = 0;       // AA55h when present
  std::uint8_t version = 0;   // AH when present: 30h, as SeaBIOS
  std::uint16_t cx = 0;       // support bits: bit 0 = packet access (42h/43h)
  bool carry() const { return status != DiskStatus::success; }
};

class BiosDisk {
 public:
  explicit BiosDisk(DriveMap& drives) : drives_(drives) {}

  // 02h: read request.count sectors into buffer (at least count * 512 bytes).
  DiskReply readSectors(const ChsRequest& request, std::span<std::uint8_t> buffer);
  // 03h: write request.count sectors from buffer; flushed before success.
  DiskReply writeSectors(const ChsRequest& request, std::span<const std::uint8_t> buffer);
  // 08h: geometry as last cylinder, sectors per track, last head.
  DriveParameters getParameters(std::uint8_t drive);
  // 41h: callers pass BX = 55AAh; like SeaBIOS the answer does not depend
  // on it.
  ExtensionsReply checkExtensions(std::uint8_t drive, std::uint16_t bx);
  // 42h/43h: the packet already unpacked by the caller. AL of 43h is the
  // verify flag; like SeaBIOS every value is taken, and a write is flushed
  // either way.
  DiskReply extendedRead(std::uint8_t drive, std::uint64_t lba, std::uint16_t count,
                         std::span<std::uint8_t> buffer);
  DiskReply extendedWrite(std::uint8_t drive, std::uint64_t lba, std::uint16_t count,
                          std::span<const std::uint8_t> buffer, std::uint8_t verify = 0);

  // Not a BIOS function: after writes that changed a host disk's partition
  // tables, the kernel is asked to read them again (DriveMap).
  TableReread rereadPartitionTables(std::uint8_t drive) { return drives_.rereadPartitionTables(drive); }

  // The host drives behind the service, for the PC's own dispatch.
  DriveMap& drives() { return drives_; }

 private:
  DiskReply transferChs(const ChsRequest& request, bool write, std::span<std::uint8_t> readBuffer,
                        std::span<const std::uint8_t> writeBuffer);
  DiskReply transferLba(std::uint8_t drive, std::uint64_t lba, std::uint16_t count, bool write,
                        std::span<std::uint8_t> readBuffer, std::span<const std::uint8_t> writeBuffer);

  DriveMap& drives_;
};

}  // namespace kavrex::platform

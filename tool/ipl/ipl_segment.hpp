#pragma once
// The carried V2 segment loaded into the tool's own PC, and the entries the
// commands call in it: the partition scan of one hard disk and the sector
// read and write through the first slot of its SlotList.
//
// The segment is loaded fresh from the pristine image when this object is
// made. Whatever an entry leaves in it (UnderDos, the tool's slot limit)
// stays in this copy, so the run's one copy serves the scans and sector
// calls, and an install image is prepared in a copy of its own
// (PrepareV2Image): nothing a scan or a sector call leaves can reach what an
// install writes.
//
// The tool knows every sector's LBA exactly, while the C/H/S a table
// records may be for another geometry than the BIOS reports (Linux tools
// write 255 heads, the BIOS of a small disk has fewer). So every entry runs
// with the segment's "int13h extension access" at "always": the scan, the
// reads and the writes go by LBA wherever the drive offers the extensions,
// and by the recorded C/H/S only where it does not. The option byte is put
// back as carried when the entry returns.

#include <cstdint>
#include <cstdio>

#include "common/sector_record.hpp"
#include "platform/bios/bios_disk.hpp"
#include "platform/pc/pc.hpp"
#include "tool/records/scan_result.hpp"
#include "tool/run/context.hpp"
#include "tool/run/result.hpp"

namespace kavrex::tool {

// Where the segment lies in the PC's memory: clear of the far-call trap and
// the caller's stack the PC keeps for itself.
inline constexpr std::uint16_t kIplSegment = 0x1000;

// The records a scan of one drive can fill: the slots below the limit that
// scanDriveEntry sets, the boot-time one.
inline constexpr std::size_t kScanDriveSlots = 100;

class IplSegment {
 public:
  // Loads the carried image at kIplSegment and fills in the segment word of
  // its ImageDescriptor. An entry that does not come back (the PC stopped
  // it) is reported on `err` and counts as a failed call.
  explicit IplSegment(platform::BiosDisk& disk, std::FILE* err = stderr);

  // Runs scanDriveEntry for the drive (80h.. or 0.. for HDD#1..) and returns
  // the records of the SlotList up to the first of kind 0, at most
  // kScanDriveSlots, with the marks the scan set: an MBR that could not be
  // read (ScanDriveNo FFh) and a list cut short by the slot limit
  // (ScanOverflow). The slot area is cleared before the scan, as the entry
  // expects it. The slots run over the ImageDescriptor behind the image,
  // which only the loader fills in and nothing in the PC reads.
  DriveScan scanDrive(std::uint8_t drive);

  // Copies the whole record into the first slot and runs readSectorEntry;
  // success when ReadResult is 0, and then the record's data part holds the
  // sector.
  Result readSectorRecord(SectorRecordBytes& record);
  // Copies the whole record into the first slot and runs writeSectorEntry;
  // success when WriteResult is 0.
  Result writeSectorRecord(const SectorRecordBytes& record);

  // Runs updateChecksumEntry: the block sums its own extraMBR code into
  // iplChecksum.
  Result updateChecksum();

  // The PC the segment runs in: for the entries not wrapped here (the
  // checksum, the menu test) and for tests that look at calls and memory.
  platform::Pc& pc() { return pc_; }

 private:
  // Runs the entry with int13Extension at "always", as above.
  Result callEntry(std::uint16_t entry, const char* name);
  // Zeroes the slot area, as the scan entry expects it.
  void clearSlotArea();
  void storeFirstSlot(const SectorRecordBytes& record);

  platform::Pc pc_;
  std::FILE* err_ = stderr;
};

// The run's one segment (ctx.iplSegment), made on the first call that needs
// it, over the run's BIOS disk and reporting on its error stream.
IplSegment& runSegment(Context& ctx);

}  // namespace kavrex::tool

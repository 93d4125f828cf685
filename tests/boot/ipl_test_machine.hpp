#pragma once
// A PC over test disk images with the V2 segment loaded as the tool loads
// it (tool::IplSegment), for the tests of the sector access, the partition
// scan, the entries, the checksum and the text routines; or with the block
// at the addresses of a boot, for the routines that start a boot sector. Near routines are
// reached through a harness in the zero area behind the entry table, far
// entries directly; both calls check that the registers a routine does not
// return come back as they went in. The tables of the fixtures are written
// with C/H/S values of the image's geometry, so a CHS read of a recorded
// address hits the recorded sector.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "common/bios_disk_calls.hpp"
#include "common/bytes.hpp"
#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"
#include "common/v2_layout.hpp"
#include "ipl2/ipl2_image.hpp"
#include "platform/bios/bios_disk.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/pc/pc.hpp"
#include "tests/boot/image_pc.hpp"
#include "tests/boot/v2_symbol_map.hpp"
#include "tests/support/disk_image.hpp"
#include "tool/ipl/ipl_segment.hpp"

namespace kavrex::test {

inline constexpr std::uint16_t kIplSeg = tool::kIplSegment;
// Behind the entry table; nothing of the block runs or lives there.
inline constexpr std::uint16_t kNearCallHarness = 0x0500;

inline std::uint16_t slotAddress(std::size_t k) {
  return static_cast<std::uint16_t>(v2::SlotList + k * kSectorRecordBytes);
}

// Distinct values in every general register, so a register a routine
// changes by mistake shows.
inline platform::Registers patternedRegisters() {
  platform::Registers in;
  in.ax = 0xA1A2;
  in.bx = 0xB1B2;
  in.cx = 0xC1C2;
  in.dx = 0xD1D2;
  in.si = 0x5152;
  in.di = 0xD7D8;
  in.bp = 0xBEBF;
  return in;
}

// The first 8 bytes of a sector: "LBA:" and the sector's own LBA, so a test
// sees which sector a transfer reached.
inline void markSector(DiskImage& image, std::uint64_t lba) {
  std::vector<std::uint8_t> sector = image.readSector(lba);
  sector[0] = 'L';
  sector[1] = 'B';
  sector[2] = 'A';
  sector[3] = ':';
  store32(sector, 4, static_cast<std::uint32_t>(lba));
  image.writeSector(lba, sector);
}

inline std::uint32_t markOf(std::span<const std::uint8_t> sector) { return load32(sector, 4); }

// Entry `index` of the table at `tableLba`: its C/H/S from the absolute
// `startLba`, its LBA field `startLba - relativeTo`, and the signature.
inline void writeTableEntry(DiskImage& image, std::uint64_t tableLba, std::size_t index,
                            std::uint8_t type, std::uint64_t startLba, std::uint32_t sizeSectors,
                            std::uint64_t relativeTo) {
  std::vector<std::uint8_t> sector = image.readSector(tableLba);
  PartitionEntry entry;
  entry.type = type;
  entry.start = image.chsOf(startLba);
  entry.end = image.chsOf(startLba + sizeSectors - 1);
  entry.startLba = static_cast<std::uint32_t>(startLba - relativeTo);
  entry.sizeSectors = sizeSectors;
  storePartitionEntry(sector, index, entry);
  sector[kBootSignatureOffset] = kBootSignatureLow;
  sector[kBootSignatureOffset + 1] = kBootSignatureHigh;
  image.writeSector(tableLba, sector);
}

// Where a machine runs the block: in the tool's copy of the segment, or at
// the addresses of a boot (segment 0: the stage's image at 0600h, the
// extraMBR image at 0800h, the boot-sector buffer at 0000:7C00), for the
// routines that load and start a boot sector.
enum class IplPlace { toolSegment, bootAddresses };

class IplTestMachine {
 public:
  explicit IplTestMachine(std::vector<platform::DriveSpec> hardDisks, IplPlace place = IplPlace::toolSegment)
      : drives_(config(std::move(hardDisks)), stderr), disk_(drives_), segment_(disk_) {
    if (place == IplPlace::bootAddresses) {
      base_ = 0;
      const auto image = std::span(images::ipl2Segment).subspan(v2::MbrSector, v2::ExtraImageEnd - v2::MbrSector);
      pc().write(base_, v2::MbrSector, image);
      bootLimits();
    }
  }

  // The segment the block runs in.
  std::uint16_t base() const { return base_; }

  tool::IplSegment& segment() { return segment_; }
  platform::Pc& pc() { return segment_.pc(); }
  platform::DriveMap& drives() { return drives_; }
  platform::BiosDisk& disk() { return disk_; }

  std::uint8_t byteAt(std::uint16_t offset) { return pc().read8(base_, offset); }
  std::uint16_t wordAt(std::uint16_t offset) { return pc().read16(base_, offset); }
  void setByte(std::uint16_t offset, std::uint8_t value) { pc().write8(base_, offset, value); }
  void setWord(std::uint16_t offset, std::uint16_t value) { pc().write16(base_, offset, value); }
  std::vector<std::uint8_t> bytesAt(std::uint16_t offset, std::size_t count) { return pc().read(base_, offset, count); }
  void setBytes(std::uint16_t offset, std::span<const std::uint8_t> bytes) { pc().write(base_, offset, bytes); }

  std::vector<std::uint8_t> slot(std::size_t k) {
    return pc().read(base_, slotAddress(k), kSectorRecordBytes);
  }
  SectorRecordHeader slotHeader(std::size_t k) { return loadRecordHeader(slot(k)); }

  // The slot limit and overflow mark of a boot run (the image's values).
  void bootLimits() {
    setWord(v2::SlotLimit, 0xF000);
    setByte(v2::SlotOverflow, 0);
  }

  // Calls a near routine of the segment, by label or by offset, with
  // DS = ES = the segment and checks that every register it does not return
  // (`returned` names them, e.g. "ax", "di") comes back as it went in.
  platform::RunResult callRoutine(const std::string& routine, platform::Registers in,
                                  const std::vector<std::string>& returned = {}) {
    return callNear(routine, v2Symbol(routine), in, returned);
  }
  platform::RunResult callRoutine(std::uint16_t offset, platform::Registers in,
                                  const std::vector<std::string>& returned = {}) {
    return callNear("routine at " + hex(offset), offset, in, returned);
  }

  // Starts a near routine as callRoutine does but lets the run end as it
  // will (a hand-off, a key wait), checking nothing.
  platform::RunResult startRoutine(const std::string& routine, platform::Registers in) {
    placeHarness(v2Symbol(routine));
    in.ds = base_;
    in.es = base_;
    return pc().farCall(base_, kNearCallHarness, in);
  }

  // Calls an entry of the table far with the caller's own segments in `in`,
  // checking that every register it does not return comes back intact.
  platform::RunResult callEntry(std::uint16_t entry, platform::Registers in,
                                const std::vector<std::string>& returned = {}) {
    const platform::RunResult result = pc().farCall(base_, entry, in);
    expectReturnedKeeping("entry at " + hex(entry), in, result, returned);
    return result;
  }

  // Calls an entry of the table, checking that it returns with every
  // register, the flags and the caller's segments intact.
  void callEntry(std::uint16_t entry) {
    platform::Registers in = patternedRegisters();
    in.ds = 0x2345;
    in.es = 0x3456;
    in.flags = platform::kAlwaysOnFlags | platform::kCarryFlag | 0x0400;  // direction flag set
    const platform::RunResult result = callEntry(entry, in);
    if (result.reason != platform::StopReason::returned) return;  // reported; its flags say nothing
    EXPECT_EQ(result.registers.flags & 0x0CD5, in.flags & 0x0CD5) << "flags";
  }

  // The sector entries run with int13Extension as the test set it, so that
  // the block's own choice of the access path shows (tool::IplSegment runs
  // every entry at "always"). True when the result word is 0; a read then
  // copies the sector into the record.
  bool readSectorAsSet(SectorRecordBytes& record) {
    pc().write(base_, v2::SlotList, record);
    if (!farCallReturns(v2::readSectorEntry) || wordAt(v2::ReadResult) != 0) return false;
    const std::vector<std::uint8_t> sector = bytesAt(v2::SlotData, kSectorBytes);
    std::copy(sector.begin(), sector.end(), record.begin() + kRecordDataOffset);
    return true;
  }
  bool writeSectorAsSet(const SectorRecordBytes& record) {
    pc().write(base_, v2::SlotList, record);
    return farCallReturns(v2::writeSectorEntry) && wordAt(v2::WriteResult) == 0;
  }

  std::size_t diskCalls(std::uint8_t function) {
    return segment_.pc().calls().count(kDiskInterrupt, function);
  }

 private:
  static platform::DriveConfig config(std::vector<platform::DriveSpec> hardDisks) {
    platform::DriveConfig config;
    config.hardDisks = std::move(hardDisks);
    return config;
  }

  bool farCallReturns(std::uint16_t entry) {
    const platform::RunResult result = pc().farCall(base_, entry, platform::Registers{});
    EXPECT_EQ(result.reason, platform::StopReason::returned) << result.error;
    return result.reason == platform::StopReason::returned;
  }

  void placeHarness(std::uint16_t target) {
    const auto rel = static_cast<std::uint16_t>(target - (kNearCallHarness + 3));
    const std::vector<std::uint8_t> harness = {0xE8, platform::lowByte(rel), platform::highByte(rel),
                                               0xCB};  // call near; retf
    pc().write(base_, kNearCallHarness, harness);
  }

  platform::RunResult callNear(const std::string& what, std::uint16_t target, platform::Registers in,
                               const std::vector<std::string>& returned) {
    placeHarness(target);
    in.ds = base_;
    in.es = base_;
    const platform::RunResult result = pc().farCall(base_, kNearCallHarness, in);
    expectReturnedKeeping(what, in, result, returned);
    return result;
  }

  static std::string hex(std::uint16_t offset) {
    char text[8];
    std::snprintf(text, sizeof text, "%04Xh", offset);
    return text;
  }

  static void expectReturnedKeeping(const std::string& what, const platform::Registers& in,
                                    const platform::RunResult& result, const std::vector<std::string>& returned) {
    EXPECT_EQ(result.reason, platform::StopReason::returned) << what << ": " << result.error;
    expectKept(what, in, result.registers, returned);
  }

  static void expectKept(const std::string& what, const platform::Registers& in,
                         const platform::Registers& out, const std::vector<std::string>& returned) {
    auto check = [&](const char* name, std::uint16_t before, std::uint16_t after) {
      for (const std::string& r : returned) {
        if (r == name) return;
      }
      EXPECT_EQ(after, before) << what << " changed " << name;
    };
    check("ax", in.ax, out.ax);
    check("bx", in.bx, out.bx);
    check("cx", in.cx, out.cx);
    check("dx", in.dx, out.dx);
    check("si", in.si, out.si);
    check("di", in.di, out.di);
    check("bp", in.bp, out.bp);
    check("ds", in.ds, out.ds);
    check("es", in.es, out.es);
  }

  platform::DriveMap drives_;
  platform::BiosDisk disk_;
  tool::IplSegment segment_;
  std::uint16_t base_ = kIplSeg;
};

}  // namespace kavrex::test

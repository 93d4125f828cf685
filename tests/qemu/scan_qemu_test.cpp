// The V2 block's partition scan on a real BIOS (SeaBIOS under QEMU): a
// probe boot sector loads the thirteen extraMBR sectors to 0000:0800 as the
// MBR stage does, calls scanAllDrives there, and sends the slot headers to
// port E9h. Disk 80h is walked by CHS; disk 81h, past 8 GB, holds tables
// beyond CHS reach that only the extensions' packet can read. A second
// probe writes two slots through slotTransfer, one by CHS (03h) and one
// past 8 GB through the packet (43h).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.hpp"
#include "common/chs.hpp"
#include "common/sector_record.hpp"
#include "common/v2_layout.hpp"
#include "tests/boot/v2_symbol_map.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/listed_slot.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;
using test::Listed;

constexpr auto kScanTimeout = 30s;
constexpr std::uint64_t kSmallDiskSectors = 16384;  // 16 heads x 63 sectors
constexpr test::ImageGeometry kSmallGeometry{16, 63};
// Past 8 GB: cylinder 1023 of 255 x 63 ends at LBA 16,450,559.
constexpr test::ImageGeometry kBigGeometry{255, 63};
constexpr std::uint32_t kBeyondChs = 16'500'000;    // below 00FF0000h, recorded at cylinder 1023
constexpr std::uint32_t kBeyond8G = 0x00FF0100;     // at or above 00FF0000h
constexpr std::uint64_t kBigDiskSectors = kBeyond8G + 200'000;

// The probe, org 7C00h (nasm listing):
//   FA           cli                 31C0 xor ax,ax    8ED0 mov ss,ax
//   BC007C       mov sp,7C00h        8ED8 mov ds,ax    8EC0 mov es,ax
//   FB sti       FC cld
//   B80D02       mov ax,020Dh        ; read 13 sectors
//   B90200       mov cx,0002h        ; cylinder 0, sector 2
//   B600         mov dh,0            BB0008 mov bx,0800h
//   CD13         int 13h             722A   jc failed
//   E8xxxx       call scanAllDrives  ; patched
//   B053 E6E9    "S" to port E9h
//   BEE021       mov si,21E0h        ; SlotList
// slot:   B91000 mov cx,16
// header: AC lodsb   E6E9 out 0E9h,al   E2FB loop header
//   807CF000     cmp byte [si-16],0  7406 je done
//   81C60002     add si,512          EBEC jmp slot
// done:   A09E21 mov al,[219Eh]      ; SlotOverflow
//   E6E9 out     B045 E6E9 "E"
// halt:   F4 hlt EBFD jmp halt
// failed: B046 E6E9 "F"  EBF7 jmp halt
const std::vector<std::uint8_t> kProbe = {
    0xfa, 0x31, 0xc0, 0x8e, 0xd0, 0xbc, 0x00, 0x7c, 0x8e, 0xd8, 0x8e, 0xc0, 0xfb, 0xfc, 0xb8, 0x0d,
    0x02, 0xb9, 0x02, 0x00, 0xb6, 0x00, 0xbb, 0x00, 0x08, 0xcd, 0x13, 0x72, 0x2a, 0xe8, 0x00, 0x00,
    0xb0, 0x53, 0xe6, 0xe9, 0xbe, 0xe0, 0x21, 0xb9, 0x10, 0x00, 0xac, 0xe6, 0xe9, 0xe2, 0xfb, 0x80,
    0x7c, 0xf0, 0x00, 0x74, 0x06, 0x81, 0xc6, 0x00, 0x02, 0xeb, 0xec, 0xa0, 0x9e, 0x21, 0xe6, 0xe9,
    0xb0, 0x45, 0xe6, 0xe9, 0xf4, 0xeb, 0xfd, 0xb0, 0x46, 0xe6, 0xe9, 0xeb, 0xf7};
constexpr std::size_t kProbeCallOperand = 0x1E;
constexpr std::uint16_t kProbeAfterCall = 0x7C20;

std::vector<std::uint8_t> probeCalling(std::uint16_t scanAllDrives) {
  std::vector<std::uint8_t> probe = kProbe;
  store16(probe, kProbeCallOperand, static_cast<std::uint16_t>(scanAllDrives - kProbeAfterCall));
  return probe;
}

// The write probe, org 7C00h: the same load of the extraMBR sectors, then
//   B80302 mov ax,0203h  B90F00 mov cx,000Fh  BBE021 mov bx,21E0h
//   CD13 int 13h  7227 jc failed        ; two slot records from 0/0/15
//   B057 E6E9            "W"
//   BEE021 mov si,21E0h      B403 mov ah,03h  E8xxxx call slotTransfer
//   E6E9 out al  88E0 mov al,ah  E6E9 out al  ; the result word
//   BEF023 mov si,23F0h      B403 mov ah,03h  E8xxxx call slotTransfer
//   E6E9 out al  88E0 mov al,ah  E6E9 out al
//   B045 E6E9 "E"  then halt and failed as above
const std::vector<std::uint8_t> kWriteProbe = {
    0xfa, 0x31, 0xc0, 0x8e, 0xd0, 0xbc, 0x00, 0x7c, 0x8e, 0xd8, 0x8e, 0xc0, 0xfb, 0xfc, 0xb8, 0x0d,
    0x02, 0xb9, 0x02, 0x00, 0xb6, 0x00, 0xbb, 0x00, 0x08, 0xcd, 0x13, 0x72, 0x34, 0xb8, 0x03, 0x02,
    0xb9, 0x0f, 0x00, 0xbb, 0xe0, 0x21, 0xcd, 0x13, 0x72, 0x27, 0xb0, 0x57, 0xe6, 0xe9, 0xbe, 0xe0,
    0x21, 0xb4, 0x03, 0xe8, 0x00, 0x00, 0xe6, 0xe9, 0x88, 0xe0, 0xe6, 0xe9, 0xbe, 0xf0, 0x23, 0xb4,
    0x03, 0xe8, 0x00, 0x00, 0xe6, 0xe9, 0x88, 0xe0, 0xe6, 0xe9, 0xb0, 0x45, 0xe6, 0xe9, 0xf4, 0xeb,
    0xfd, 0xb0, 0x46, 0xe6, 0xe9, 0xeb, 0xf7};
constexpr std::size_t kWriteProbeCalls[] = {0x34, 0x42};  // each call's operand
constexpr std::uint32_t kWriteRecordsLba = 14;            // 0/0/15, behind the extraMBR sectors

std::vector<std::uint8_t> writeProbeCalling(std::uint16_t slotTransfer) {
  std::vector<std::uint8_t> probe = kWriteProbe;
  for (const std::size_t operand : kWriteProbeCalls) {
    const auto next = static_cast<std::uint16_t>(0x7C00 + operand + 2);
    store16(probe, operand, static_cast<std::uint16_t>(slotTransfer - next));
  }
  return probe;
}

SectorRecordBytes recordWriting(const DiskImage& disk, std::uint8_t drive, std::uint32_t lba,
                                std::uint8_t fill) {
  SectorRecordBytes record{};
  SectorRecordHeader header;
  header.kind = kKindOther;
  header.chs = disk.chsOf(lba);
  header.drive = drive;
  header.lba = lba;
  storeRecordHeader(record, header);
  for (std::size_t i = 0; i < kSectorBytes; ++i) {
    record[kRecordDataOffset + i] = static_cast<std::uint8_t>(fill + i);
  }
  return record;
}

void installExtraSectors(DiskImage& disk) {
  const std::vector<std::uint8_t> segment = test::preparedV2Segment(0x80);
  for (std::uint32_t k = 0; k < v2::kExtraSectors; ++k) {
    disk.writeSector(1 + k, std::span(segment).subspan(v2::OptionSector + k * kSectorBytes, kSectorBytes));
  }
}

std::vector<test::LogicalSpec> logicals(std::size_t count, std::uint8_t type) {
  return std::vector<test::LogicalSpec>(count, test::LogicalSpec{type, 2000});
}

void appendTables(std::vector<Listed>& listed, std::uint8_t drive,
                  const std::vector<test::LogicalPlacement>& placements) {
  for (const test::LogicalPlacement& placed : placements) {
    listed.push_back({kKindExtendedTable, drive, static_cast<std::uint32_t>(placed.tableLba)});
  }
}

// "S", the 16-byte headers up to and including the end marker's, the
// overflow byte, "E".
struct ProbeReport {
  std::vector<Listed> listed;
  int overflow = -1;
  bool complete = false;
};

ProbeReport parseReport(const std::string& out) {
  ProbeReport report;
  const std::size_t start = out.find('S');
  if (start == std::string::npos) return report;
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(out.data()) + start + 1,
                                      out.size() - start - 1);
  while (bytes.size() >= kSectorRecordHeaderBytes) {
    const SectorRecordHeader header = loadRecordHeader(bytes);  // reads the header bytes only
    bytes = bytes.subspan(kSectorRecordHeaderBytes);
    if (header.kind == kKindEnd) {
      if (bytes.size() >= 2 && bytes[1] == 'E') {
        report.overflow = bytes[0];
        report.complete = true;
      }
      return report;
    }
    report.listed.push_back({header.kind, header.drive, header.lba});
  }
  return report;
}

TEST(ScanQemuTest, TheScanWalksBothDisksByChsAndByTheExtensionsPacket) {
  ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)";
  test::TempDir dir;
  DiskImage small(dir / "small.img", kSmallDiskSectors, kSmallGeometry);
  small.setPrimary(0, {0x06, 63, 1953, true});
  const auto smallChain = small.setExtended(1, {4032, 12096}, logicals(3, 0x06));
  small.installMbrCode(probeCalling(test::v2Symbol("scanAllDrives")));
  installExtraSectors(small);

  DiskImage big(dir / "big.img", kBigDiskSectors, kBigGeometry);
  big.setPrimary(0, {0x07, 63, 16002, false});
  const auto beyondChs = big.setExtended(1, {kBeyondChs, 100'000}, logicals(1, 0x07));
  const auto beyond8G = big.setExtended(2, {kBeyond8G, 100'000}, logicals(2, 0x0B));

  QemuOptions options;
  options.hardDisks = {small.path(), big.path()};
  options.hardDiskGeometries = {kSmallGeometry, kBigGeometry};
  QemuMachine machine(options);
  ASSERT_TRUE(machine.waitForDebugOutput("E", kScanTimeout)) << machine.log();
  // The 'E' may be a byte of a header; wait until the report parses whole.
  ProbeReport report = parseReport(machine.debugOutput());
  for (int tries = 0; tries < 50 && !report.complete; ++tries) {
    std::this_thread::sleep_for(100ms);
    report = parseReport(machine.debugOutput());
  }
  ASSERT_TRUE(report.complete) << machine.debugOutput().size() << " bytes on port E9h";

  std::vector<Listed> expected = {{kKindMbr, 0x80, 0}};
  appendTables(expected, 0x80, smallChain);
  expected.push_back({kKindMbr, 0x81, 0});
  appendTables(expected, 0x81, beyondChs);
  appendTables(expected, 0x81, beyond8G);
  EXPECT_EQ(report.listed, expected);
  EXPECT_EQ(report.overflow, 0);
}

TEST(ScanQemuTest, SlotTransferWritesByChsAndPast8GbThroughThePacket) {
  ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)";
  test::TempDir dir;
  DiskImage small(dir / "small.img", kSmallDiskSectors, kSmallGeometry);
  small.setPrimary(0, {0x06, 63, 1953, true});
  small.installMbrCode(writeProbeCalling(test::v2Symbol("slotTransfer")));
  installExtraSectors(small);
  DiskImage big(dir / "big.img", kBigDiskSectors, kBigGeometry);
  big.setPrimary(0, {0x07, 63, 16002, false});

  constexpr std::uint32_t kChsTarget = 3000;
  constexpr std::uint32_t kPacketTarget = kBeyond8G + 0x100;
  const SectorRecordBytes byChs = recordWriting(small, 0x80, kChsTarget, 0x11);
  const SectorRecordBytes byPacket = recordWriting(big, 0x81, kPacketTarget, 0x77);
  std::vector<std::uint8_t> records(byChs.begin(), byChs.end());
  records.insert(records.end(), byPacket.begin(), byPacket.end());
  records.resize(3 * kSectorBytes, 0);
  for (std::uint32_t k = 0; k < 3; ++k) {
    small.writeSector(kWriteRecordsLba + k, std::span(records).subspan(k * kSectorBytes, kSectorBytes));
  }

  QemuOptions options;
  options.hardDisks = {small.path(), big.path()};
  options.hardDiskGeometries = {kSmallGeometry, kBigGeometry};
  QemuMachine machine(options);
  const std::string expected = {'W', 0, 0, 0, 0, 'E'};
  ASSERT_TRUE(machine.waitForDebugOutput(expected, kScanTimeout)) << machine.debugOutput().size() << " bytes";

  const std::vector<std::uint8_t> chsSector = small.readSector(kChsTarget);
  EXPECT_TRUE(std::equal(chsSector.begin(), chsSector.end(), byChs.begin() + kRecordDataOffset));
  const std::vector<std::uint8_t> packetSector = big.readSector(kPacketTarget);
  EXPECT_TRUE(std::equal(packetSector.begin(), packetSector.end(), byPacket.begin() + kRecordDataOffset));
  EXPECT_EQ(big.chsOf(kPacketTarget).cylinder, 1023) << "beyond CHS reach: only the packet reaches it";
}

}  // namespace
}  // namespace kavrex::qemu

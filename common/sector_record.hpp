#pragma once
// The 528-byte sector record: a 16-byte header naming a sector (kind, C/H/S,
// drive, LBA) and the 512 bytes of the sector. The same record is a backup
// file's unit, the tool's buffer for one sector and a slot of the V2 block's
// partition-table list; the constants marked "nasm" are the boot code's too
// (cmake/NasmConstants.cmake writes them into its shared_layout.inc).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bytes.hpp"
#include "common/chs.hpp"
#include "common/partition_entry.hpp"

namespace kavrex {

inline constexpr std::size_t kSectorRecordHeaderBytes = 16;  // nasm SLOT_HEADER_BYTES
inline constexpr std::size_t kSectorRecordBytes = kSectorRecordHeaderBytes + kSectorBytes;  // nasm SLOT_BYTES
static_assert(kSectorRecordBytes == 528);

// Header field offsets.
inline constexpr std::size_t kRecordKindOffset = 0;  // nasm SLOT_KIND
inline constexpr std::size_t kRecordChsOffset = 1;  // nasm SLOT_HEAD: head, sector + cylinder 8-9, cylinder 0-7
inline constexpr std::size_t kRecordDriveOffset = 4;  // nasm SLOT_DRIVE
// Bytes 5-7 and 12-15: the pointing entry's end C/H/S and size for an
// extended table saved by the backup; never read back.
inline constexpr std::size_t kRecordLinkEndChsOffset = 5;
inline constexpr std::size_t kRecordLbaOffset = 8;  // nasm SLOT_LBA
inline constexpr std::size_t kRecordLinkSizeOffset = 12;
inline constexpr std::size_t kRecordDataOffset = kSectorRecordHeaderBytes;  // nasm SLOT_DATA

// `kind` values. 0 ends a list; bit 7 marks a table the boot menu changed.
inline constexpr std::uint8_t kKindEnd = 0x00;  // nasm KIND_END
inline constexpr std::uint8_t kKindMbr = 0x03;  // nasm KIND_MBR
inline constexpr std::uint8_t kKindExtendedTable = 0x05;  // nasm KIND_EBR
inline constexpr std::uint8_t kKindExtraMbrArea = 0x40;
inline constexpr std::uint8_t kKindOther = 0x60;
inline constexpr std::uint8_t kKindChangedBit = 0x80;  // nasm KIND_CHANGED_BIT
// A kind with any of these bits set holds a partition table.
inline constexpr std::uint8_t kKindPartitionTableMask = 0x07;  // nasm KIND_TABLE_BITS
// Set for an extended table, clear for the MBR. The one bit by which both
// the tool and the boot code tell the two apart.
inline constexpr std::uint8_t kKindExtendedBit = 0x04;  // nasm KIND_EXTENDED_BIT
// Set in the MBR's kind, clear in an extended table's; the tests read
// kKindExtendedBit.
inline constexpr std::uint8_t kKindMbrBit = 0x02;  // nasm KIND_PRIMARY_BIT

using SectorRecordBytes = std::array<std::uint8_t, kSectorRecordBytes>;

constexpr bool isPartitionTableKind(std::uint8_t kind) {
  return (kind & kKindPartitionTableMask) != 0;
}
constexpr bool isExtendedTableKind(std::uint8_t kind) { return (kind & kKindExtendedBit) != 0; }

// The header as plain values.
struct SectorRecordHeader {
  std::uint8_t kind = kKindEnd;
  Chs chs;
  std::uint8_t drive = 0x80;
  std::array<std::uint8_t, 3> linkEndChs{};  // bytes 5-7
  std::uint32_t lba = 0;
  std::uint32_t linkSizeSectors = 0;  // bytes 12-15
  friend bool operator==(const SectorRecordHeader&, const SectorRecordHeader&) = default;
};

inline std::uint8_t recordKind(std::span<const std::uint8_t> record) {
  return record[kRecordKindOffset];
}
inline Chs recordChs(std::span<const std::uint8_t> record) {
  return loadChs(record, kRecordChsOffset);
}
inline std::uint8_t recordDrive(std::span<const std::uint8_t> record) {
  return record[kRecordDriveOffset];
}
inline std::uint32_t recordLba(std::span<const std::uint8_t> record) {
  return load32(record, kRecordLbaOffset);
}
inline std::span<const std::uint8_t> recordData(std::span<const std::uint8_t> record) {
  return record.subspan(kRecordDataOffset, kSectorBytes);
}
inline std::span<std::uint8_t> recordData(std::span<std::uint8_t> record) {
  return record.subspan(kRecordDataOffset, kSectorBytes);
}

inline SectorRecordHeader loadRecordHeader(std::span<const std::uint8_t> record) {
  SectorRecordHeader header;
  header.kind = recordKind(record);
  header.chs = recordChs(record);
  header.drive = recordDrive(record);
  for (std::size_t i = 0; i < header.linkEndChs.size(); ++i) {
    header.linkEndChs[i] = record[kRecordLinkEndChsOffset + i];
  }
  header.lba = recordLba(record);
  header.linkSizeSectors = load32(record, kRecordLinkSizeOffset);
  return header;
}

inline void storeRecordHeader(std::span<std::uint8_t> record, const SectorRecordHeader& header) {
  record[kRecordKindOffset] = header.kind;
  storeChs(record, kRecordChsOffset, header.chs);
  record[kRecordDriveOffset] = header.drive;
  for (std::size_t i = 0; i < header.linkEndChs.size(); ++i) {
    record[kRecordLinkEndChsOffset + i] = header.linkEndChs[i];
  }
  store32(record, kRecordLbaOffset, header.lba);
  store32(record, kRecordLinkSizeOffset, header.linkSizeSectors);
}

}  // namespace kavrex

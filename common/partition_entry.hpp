#pragma once
// The partition table of an MBR or of an extended table sector: four 16-byte
// entries at byte 1BEh, the signature 55h AAh at bytes 1FEh-1FFh. In an
// extended table a partition's start LBA counts from the table's own sector,
// a link's (type 05h) from the start of the MBR's extended entry.

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bytes.hpp"
#include "common/chs.hpp"

namespace kavrex {

inline constexpr std::size_t kDiskSignatureOffset = 0x1B8;  // 32 bits, by which the kernel knows a disk
inline constexpr std::size_t kPartitionTableOffset = 0x1BE;  // nasm PARTITION_TABLE_OFFSET
inline constexpr std::size_t kPartitionEntryBytes = 16;  // nasm PARTITION_ENTRY_BYTES
inline constexpr std::size_t kPartitionEntryCount = 4;  // nasm PARTITION_TABLE_ENTRIES
inline constexpr std::size_t kBootSignatureOffset = 0x1FE;  // nasm BOOT_SIGNATURE_OFFSET
inline constexpr std::uint8_t kBootSignatureLow = 0x55;   // byte 1FEh
inline constexpr std::uint8_t kBootSignatureHigh = 0xAA;  // byte 1FFh
inline constexpr std::uint16_t kBootSignature = 0xAA55;  // nasm BOOT_SIGNATURE: the word at 1FEh
static_assert(kBootSignature == (kBootSignatureHigh << 8 | kBootSignatureLow));
static_assert(kPartitionTableOffset + kPartitionEntryCount * kPartitionEntryBytes ==
              kBootSignatureOffset);
static_assert(kBootSignatureOffset + 2 == kSectorBytes);

// Field offsets within one entry.
inline constexpr std::size_t kEntryBootFlagOffset = 0;  // nasm PARTITION_BOOT_FLAG_OFFSET
inline constexpr std::size_t kEntryStartChsOffset = 1;  // nasm PARTITION_START_CHS_OFFSET
inline constexpr std::size_t kEntryTypeOffset = 4;  // nasm PARTITION_TYPE_OFFSET
inline constexpr std::size_t kEntryEndChsOffset = 5;  // nasm PARTITION_END_CHS_OFFSET
inline constexpr std::size_t kEntryStartLbaOffset = 8;  // nasm PARTITION_LBA_OFFSET
inline constexpr std::size_t kEntrySizeOffset = 12;  // nasm PARTITION_SIZE_OFFSET

inline constexpr std::uint8_t kBootFlagActive = 0x80;  // nasm PARTITION_ACTIVE
inline constexpr std::uint8_t kBootFlagInactive = 0x00;
inline constexpr std::uint8_t kPartitionTypeEmpty = 0x00;  // nasm PARTITION_TYPE_EMPTY
// The only type followed as a link to the next extended table.
inline constexpr std::uint8_t kPartitionTypeExtended = 0x05;  // nasm PARTITION_TYPE_LINK
// Extended partitions of other types: the boot menu's scan does not follow
// them, a backup does.
inline constexpr std::uint8_t kPartitionTypeExtendedLba = 0x0F;
inline constexpr std::uint8_t kPartitionTypeLinuxExtended = 0x85;
// A GPT disk's protective MBR entry: its C/H/S by convention mean nothing.
inline constexpr std::uint8_t kPartitionTypeGptProtective = 0xEE;

// Any extended partition: inside an extended table such an entry is a link
// to the next table, not a file system.
constexpr bool isExtendedPartitionType(std::uint8_t type) {
  return type == kPartitionTypeExtended || type == kPartitionTypeExtendedLba ||
         type == kPartitionTypeLinuxExtended;
}

// The volume types whose boot sectors the loaders patch and the NTFS pass
// looks for.
inline constexpr std::uint8_t kPartitionTypeFat16Small = 0x04;  // nasm TYPE_FAT16_SMALL: below 32 MiB
inline constexpr std::uint8_t kPartitionTypeFat16 = 0x06;  // nasm TYPE_FAT16
inline constexpr std::uint8_t kPartitionTypeNtfs = 0x07;  // nasm TYPE_NTFS
inline constexpr std::uint8_t kPartitionTypeFat32 = 0x0B;  // nasm TYPE_FAT32
inline constexpr std::uint8_t kPartitionTypeFat32Lba = 0x0C;  // nasm TYPE_FAT32_LBA

// The three packed C/H/S bytes as they stand in an entry or a record header:
// head, sector with cylinder bits 8-9, cylinder bits 0-7.
inline Chs loadChs(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return unpackChsBytes(bytes[offset], bytes[offset + 1], bytes[offset + 2]);
}

inline void storeChs(std::span<std::uint8_t> bytes, std::size_t offset, const Chs& chs) {
  bytes[offset] = chs.head;
  bytes[offset + 1] =
      static_cast<std::uint8_t>(((chs.cylinder >> 2) & 0xC0) | (chs.sector & 0x3F));
  bytes[offset + 2] = static_cast<std::uint8_t>(chs.cylinder);
}

struct PartitionEntry {
  std::uint8_t bootFlag = kBootFlagInactive;
  Chs start;
  std::uint8_t type = kPartitionTypeEmpty;
  Chs end;
  std::uint32_t startLba = 0;
  std::uint32_t sizeSectors = 0;
  friend bool operator==(const PartitionEntry&, const PartitionEntry&) = default;
};

// Entry `index` (0-3) of the table in a 512-byte sector.
inline PartitionEntry loadPartitionEntry(std::span<const std::uint8_t> sector, std::size_t index) {
  const auto entry = sector.subspan(kPartitionTableOffset + index * kPartitionEntryBytes,
                                    kPartitionEntryBytes);
  PartitionEntry result;
  result.bootFlag = entry[kEntryBootFlagOffset];
  result.start = loadChs(entry, kEntryStartChsOffset);
  result.type = entry[kEntryTypeOffset];
  result.end = loadChs(entry, kEntryEndChsOffset);
  result.startLba = load32(entry, kEntryStartLbaOffset);
  result.sizeSectors = load32(entry, kEntrySizeOffset);
  return result;
}

inline void storePartitionEntry(std::span<std::uint8_t> sector, std::size_t index,
                                const PartitionEntry& value) {
  const auto entry = sector.subspan(kPartitionTableOffset + index * kPartitionEntryBytes,
                                    kPartitionEntryBytes);
  entry[kEntryBootFlagOffset] = value.bootFlag;
  storeChs(entry, kEntryStartChsOffset, value.start);
  entry[kEntryTypeOffset] = value.type;
  storeChs(entry, kEntryEndChsOffset, value.end);
  store32(entry, kEntryStartLbaOffset, value.startLba);
  store32(entry, kEntrySizeOffset, value.sizeSectors);
}

inline bool hasBootSignature(std::span<const std::uint8_t> sector) {
  return sector[kBootSignatureOffset] == kBootSignatureLow &&
         sector[kBootSignatureOffset + 1] == kBootSignatureHigh;
}

inline void storeBootSignature(std::span<std::uint8_t> sector) {
  sector[kBootSignatureOffset] = kBootSignatureLow;
  sector[kBootSignatureOffset + 1] = kBootSignatureHigh;
}

}  // namespace kavrex

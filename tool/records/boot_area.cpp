/*
 * Recognises what a disk's first sectors hold by comparing bytes at fixed offsets, without I/O or
 * state. classifySectorOne looks for volume marks before the 55h AAh signature, because a volume's
 * boot sector normally ends in that signature too and would pass for a partition table. The MBR
 * functions do not consult that classification, so on a volume's boot sector they would read its
 * code or data as table entries. Callers pass a whole sector; the lengths are not checked here.
 */
#include "tool/records/boot_area.hpp"

#include <algorithm>
#include <string_view>

#include "common/boot_sector.hpp"
#include "common/bytes.hpp"
#include "common/partition_entry.hpp"

namespace kavrex::tool {
namespace {

constexpr std::size_t kOemNameOffset = 3;
// Both OEM names are padded with blanks to the field's eight bytes, and the padding is compared as
// well.
constexpr std::string_view kNtfsOemName = "NTFS    ";
constexpr std::string_view kExfatOemName = "EXFAT   ";
// BPB fields of a FAT boot sector (bytes per sector is common/boot_sector.hpp's).
constexpr std::size_t kSectorsPerClusterOffset = 0x0D;
constexpr std::size_t kReservedSectorsOffset = 0x0E;
constexpr std::size_t kFatCountOffset = 0x10;
constexpr std::size_t kFat16TypeOffset = 0x36;  // "FAT12   " / "FAT16   "
constexpr std::size_t kFat32TypeOffset = 0x52;  // "FAT32   "
// Three letters are enough to match "FAT12   ", "FAT16   " and "FAT32   " alike.
constexpr std::string_view kFatTypePrefix = "FAT";
constexpr std::uint8_t kShortJump = 0xEB;
constexpr std::uint8_t kNop = 0x90;
constexpr std::uint8_t kNearJump = 0xE9;
constexpr std::uint8_t kGptProtectiveType = 0xEE;
constexpr std::string_view kGptSignature = "EFI PART";
constexpr std::size_t kDiskIdentifierOffset = 0x1B8;
constexpr std::size_t kDiskIdentifierAreaBytes = 6;  // 1B8h-1BDh

// The length compared is that of `text`; offset plus length must lie inside the sector.
bool textAt(std::span<const std::uint8_t> sector, std::size_t offset, std::string_view text) {
  return std::equal(text.begin(), text.end(), sector.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The test for zero is needed because 0 has no bit set and would pass the mask. 8 & 7 is 0, so 8
// passes; 6 & 5 is 4, so 6 does not.
bool isPowerOfTwo(unsigned value) { return value != 0 && (value & (value - 1)) == 0; }

bool isFatBootSector(std::span<const std::uint8_t> sector) {
  // The short jump is EBh, a displacement and 90h; the displacement in byte 1 may be anything. The
  // near jump is told by its first byte alone.
  const bool jump = (sector[0] == kShortJump && sector[2] == kNop) || sector[0] == kNearJump;
  const unsigned bytesPerSector = load16(sector, kBootSectorBytesPerSectorOffset);
  // With the range and the power-of-two test, 512, 1024, 2048 and 4096 are the sector sizes left.
  // The cluster size must be a power of two as well, from 1 to 128 in its one byte.
  const bool bpb = bytesPerSector >= 512 && bytesPerSector <= 4096 && isPowerOfTwo(bytesPerSector) &&
                   isPowerOfTwo(sector[kSectorsPerClusterOffset]) &&
                   load16(sector, kReservedSectorsOffset) != 0 &&
                   (sector[kFatCountOffset] == 1 || sector[kFatCountOffset] == 2);
  // FAT32 has a longer BPB, so its type text stands further back; either place will do.
  const bool typeText =
      textAt(sector, kFat16TypeOffset, kFatTypePrefix) || textAt(sector, kFat32TypeOffset, kFatTypePrefix);
  // Boot code in an MBR may well begin with a jump, so the jump counts only together with the BPB
  // and the text.
  return jump && bpb && typeText;
}

}  // namespace

SectorOneKind classifySectorOne(std::span<const std::uint8_t> sector) {
  if (textAt(sector, kOemNameOffset, kNtfsOemName)) return SectorOneKind::ntfsVolume;
  if (textAt(sector, kOemNameOffset, kExfatOemName)) return SectorOneKind::exfatVolume;
  if (isFatBootSector(sector)) return SectorOneKind::fatVolume;
  // Reached only when no volume was recognised: a volume whose signature is missing is still
  // reported as a volume.
  if (!hasBootSignature(sector)) return SectorOneKind::noSignature;
  return SectorOneKind::partitionTable;
}

const char* volumeNameOf(SectorOneKind kind) {
  switch (kind) {
    case SectorOneKind::fatVolume: return "FAT";
    case SectorOneKind::exfatVolume: return "exFAT";
    case SectorOneKind::ntfsVolume: return "NTFS";
    case SectorOneKind::partitionTable:
    case SectorOneKind::noSignature: break;
  }
  return "";
}

bool hasGptProtectiveEntry(std::span<const std::uint8_t> mbr) {
  for (std::size_t index = 0; index < kPartitionEntryCount; ++index) {
    // Any of the four slots counts, so a hybrid MBR with type EEh in its second entry is found
    // too.
    if (loadPartitionEntry(mbr, index).type == kGptProtectiveType) return true;
  }
  return false;
}

bool isGptHeader(std::span<const std::uint8_t> sector) { return textAt(sector, 0, kGptSignature); }

bool hasDiskIdentifier(std::span<const std::uint8_t> mbr) {
  // Six bytes are tested but diskIdentifierOf returns the first four, so this can be true while
  // the identifier itself is 0.
  const auto area = mbr.subspan(kDiskIdentifierOffset, kDiskIdentifierAreaBytes);
  return std::ranges::any_of(area, [](std::uint8_t byte) { return byte != 0; });
}

std::uint32_t diskIdentifierOf(std::span<const std::uint8_t> mbr) {
  return load32(mbr, kDiskIdentifierOffset);
}

int entryStartingBelow(std::span<const std::uint8_t> mbr, std::uint32_t sectors) {
  for (std::size_t index = 0; index < kPartitionEntryCount; ++index) {
    const PartitionEntry entry = loadPartitionEntry(mbr, index);
    // An empty entry usually has start 0 and would match without the type test. With `sectors` at
    // 63, a start of 62 matches and a start of 63 does not. The first match in table order is
    // returned, which need not be the lowest start.
    if (entry.type != kPartitionTypeEmpty && entry.startLba < sectors) {
      return static_cast<int>(index) + 1;
    }
  }
  return 0;
}

}  // namespace kavrex::tool

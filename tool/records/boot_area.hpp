#pragma once
// What sector 1 and sector 2 of a hard disk hold, as far as an install must
// know before it writes: a partition table, or a file system made on the
// whole disk, or nothing at all; a GPT; the disk identifier that systems
// find their partitions by. Pure functions over the sectors' bytes.

#include <cstdint>
#include <span>

namespace kavrex::tool {

enum class SectorOneKind {
  partitionTable,  // 55h AAh and no file-system boot sector
  noSignature,     // no 55h AAh: no table, so nothing could be booted
  fatVolume,       // a FAT boot sector: the volume starts at sector 1
  exfatVolume,
  ntfsVolume,
};

// A boot sector is told by its own marks: the OEM name of NTFS and exFAT,
// and for FAT a jump, a plausible BPB and the file-system type text that
// every FAT formatter writes. An MBR's code carries none of these together.
SectorOneKind classifySectorOne(std::span<const std::uint8_t> sector);

// "FAT", "exFAT" or "NTFS" for the volume kinds, "" otherwise.
const char* volumeNameOf(SectorOneKind kind);

// An MBR entry of type EEh: the protective (or hybrid) MBR of a GPT disk.
bool hasGptProtectiveEntry(std::span<const std::uint8_t> mbr);

// "EFI PART" at the start of the sector: a GPT header (sector 2, LBA 1).
bool isGptHeader(std::span<const std::uint8_t> sector);

// MBR bytes 1B8h-1BDh: the 32-bit disk identifier and the two bytes behind
// it. True when any of them is not zero.
bool hasDiskIdentifier(std::span<const std::uint8_t> mbr);
std::uint32_t diskIdentifierOf(std::span<const std::uint8_t> mbr);

// The first used entry (1-4) whose start LBA lies below `sectors`, the
// sectors from LBA 0 an install writes; 0 when none does.
int entryStartingBelow(std::span<const std::uint8_t> mbr, std::uint32_t sectors);

}  // namespace kavrex::tool

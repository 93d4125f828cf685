#pragma once
// Names of partition type IDs for the tool's partition tables, and the marks
// shown after the name of an ID the boot menu uses to hide a partition. The
// boot code keeps its own names for the menu; the IDs with a meaning beyond
// their name are common/partition_entry.hpp's.

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/partition_entry.hpp"

namespace kavrex::tool {

struct PartitionTypeEntry {
  bool hidden = false;
  std::uint8_t id = 0;
  const char* name = "";  // printed through %s
};

// A hidden ID is its visible ID with bit 10h set, under the same name.
inline constexpr std::array<PartitionTypeEntry, 30> PartitionTypeTable{{
    {false, kPartitionTypeEmpty, "Empty"},
    {false, 0x08, "AIX"},
    {false, 0x75, "PC/IX"},
    {false, 0xB8, "BSDI swap"},
    {false, 0xDB, "CP/M"},
    {false, 0x01, "12bit FAT"},
    {false, kPartitionTypeFat16Small, "FAT<32M"},
    {false, kPartitionTypeFat16, "FAT>=32M"},
    {false, kPartitionTypeExtended, "Extension"},
    {false, 0x03, "XENIX user"},
    {false, 0x40, "Venix"},
    {false, 0x81, "Linux/MINIX"},
    {false, 0x82, "Linux swap"},
    {false, 0x83, "Linux extfs"},
    {false, 0xF2, "DOS secondary"},
    {false, kPartitionTypeNtfs, "HPFS,NTFS"},
    {false, 0x64, "Novell"},
    {false, 0xB7, "BSDI fs"},
    {true, 0x16, "FAT>=32M"},
    {true, 0x17, "HPFS,NTFS"},
    {true, 0x11, "12bit FAT"},
    {true, 0x14, "FAT<32M"},
    {false, kPartitionTypeFat32, "FAT32(LBA)"},
    {false, kPartitionTypeFat32Lba, "FAT32ext(LBA)"},
    {false, 0x0E, "FAT16ext(LBA)"},
    {false, 0x0F, "FAT16(LBA)"},
    {true, 0x1B, "FAT32(LBA)"},
    {true, 0x1C, "FAT32ext(LBA)"},
    {true, 0x1E, "FAT16ext(LBA)"},
    {true, 0x1F, "FAT16(LBA)"},
}};

// The mark after a hidden ID's name: the one-sector table and the
// record-list table each have their own.
inline constexpr const char* kHiddenMarkOneSector = ":hide";
inline constexpr const char* kHiddenMarkRecordList = "~H";

// The first entry with this ID, or nullptr when the table has none.
const PartitionTypeEntry* lookupPartitionType(std::uint8_t id);

// What a table row ends with: the name and, for a hidden ID, the mark;
// two empty strings for an ID the table does not know. Printed as "%s%s".
struct PartitionTypeLabel {
  const char* name = "";
  const char* mark = "";
};
PartitionTypeLabel partitionTypeLabel(std::uint8_t id, const char* hiddenMark);

}  // namespace kavrex::tool

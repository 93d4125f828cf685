/*
 * Goes through the entries of the MBR at the head of a record list and prints a line for each
 * extended or protective type that the boot menu passes over.
 */
#include "tool/records/table_notes.hpp"

#include "common/partition_entry.hpp"

namespace kavrex::tool {

void printUnfollowedTableNotes(std::FILE* out, std::span<const SectorRecordBytes> records) {
  if (records.empty()) return;
  const SectorRecordBytes& first = records.front();
  const std::uint8_t kind = recordKind(first);
  // Only an MBR is looked into: a first record that is no partition table, or is an extended one,
  // ends the call before its data is taken as entries.
  if (!isPartitionTableKind(kind) || isExtendedTableKind(kind)) return;
  const auto mbr = recordData(std::span<const std::uint8_t>(first));
  for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
    const std::uint8_t type = loadPartitionEntry(mbr, i).type;
    // Entries are shown counting from 1, so index 0 prints as entry 1.
    const int number = static_cast<int>(i + 1);
    if (type == kPartitionTypeExtendedLba || type == kPartitionTypeLinuxExtended) {
      std::fprintf(out,
                   " entry %d type %02X: the boot menu lists no logical drive inside it, as it "
                   "follows type 05 only.\n",
                   number, type);
    } else if (type == kPartitionTypeGptProtective) {
      std::fprintf(out,
                   " entry %d type EE: a protective MBR; the disk has a GPT, whose partitions the "
                   "boot menu does not list.\n",
                   number);
    }
  }
}

}  // namespace kavrex::tool

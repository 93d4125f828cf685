/*
 * Finds partition entries whose recorded C/H/S point to another sector than their LBAs do.
 * disagreeingEntries walks the records once and turns each used entry's relative start into
 * absolute first and last sectors; chsOfLba converts these under the given geometry, and
 * chsAddresses compares the result with what is recorded. The order of the records matters: the
 * MBR must come first, since its entries tell where a chain begins, and the chain's base is
 * carried from one table to the next.
 */
#include "tool/records/chs_agreement.hpp"

#include <algorithm>

#include "common/partition_entry.hpp"

namespace kavrex::tool {

namespace {

// An entry's C/H/S field has ten bits for the cylinder, so 1023 is the highest it can hold.
constexpr std::uint32_t kChsLastCylinder = 1023;

// The start of the MBR's type-05h entry that begins a chain at this table,
// if one does: the scan reads each chain's first table at that very LBA.
std::optional<std::uint32_t> chainStartingAt(std::span<const std::uint8_t> mbr, std::uint32_t lba) {
  for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
    const PartitionEntry entry = loadPartitionEntry(mbr, i);
    if (entry.type == kPartitionTypeExtended && entry.startLba == lba) return lba;
  }
  return std::nullopt;
}

void addIfDisagreeing(std::vector<DisagreeingEntry>& found, DisagreeingEntry candidate,
                      const ChsGeometry& geometry) {
  candidate.startAgrees = chsAddresses(candidate.entry.start, candidate.firstLba, geometry);
  // An entry of size 0 has no last sector to compare, so its end counts as agreeing.
  candidate.endAgrees = candidate.entry.sizeSectors == 0 ||
                        chsAddresses(candidate.entry.end, candidate.lastLba, geometry);
  if (!candidate.startAgrees || !candidate.endAgrees) found.push_back(candidate);
}

}  // namespace

std::optional<Chs> chsOfLba(std::uint32_t lba, const ChsGeometry& geometry) {
  // Zero heads or sectors would divide by zero below. With no result, chsAddresses accepts a
  // recorded cylinder of 1023 and nothing else.
  if (geometry.heads == 0 || geometry.sectorsPerTrack == 0) return std::nullopt;
  const std::uint32_t track = lba / geometry.sectorsPerTrack;
  const std::uint32_t cylinder = track / geometry.heads;
  if (cylinder > kChsLastCylinder) return std::nullopt;
  // Sectors count from 1, heads and cylinders from 0. LBA 2048 with 63 sectors is track 32, sector
  // 33: 0/32/33 with 255 heads, but 2/0/33 with 16.
  return Chs{static_cast<std::uint16_t>(cylinder), static_cast<std::uint8_t>(track % geometry.heads),
             static_cast<std::uint8_t>(lba % geometry.sectorsPerTrack + 1)};
}

bool chsAddresses(const Chs& recorded, std::uint32_t lba, const ChsGeometry& geometry) {
  const std::optional<Chs> wanted = chsOfLba(lba, geometry);
  if (wanted && *wanted == recorded) return true;
  // With 16 heads and 63 sectors, cylinder 1023 begins at LBA 1031184, which wants 1023/0/1. A
  // recorded 1023/254/63 is still accepted there, because head and sector are ignored from that
  // cylinder on.
  const bool outOfReach = !wanted || wanted->cylinder == kChsLastCylinder;
  return outOfReach && recorded.cylinder == kChsLastCylinder;
}

std::vector<DisagreeingEntry> disagreeingEntries(std::span<const SectorRecordBytes> tables,
                                                 const ChsGeometry& geometry) {
  std::vector<DisagreeingEntry> found;
  if (tables.empty()) return found;
  const auto mbr = recordData(std::span<const std::uint8_t>(tables.front()));
  std::uint32_t chainBase = 0;
  for (const SectorRecordBytes& record : tables) {
    const std::uint8_t kind = recordKind(record);
    // The end record closes the list; anything behind it is not looked at.
    if (kind == kKindEnd) break;
    const bool inMbr = !isExtendedTableKind(kind);
    const std::uint32_t tableLba = recordLba(record);
    // A table that no MBR entry points to belongs to the current chain and keeps its base. With an
    // MBR entry at 10000, the table there sets the base to 10000; its link with start 5000 leads
    // to a table at 15000, which matches no MBR entry, so a link in that table still counts from
    // 10000.
    if (!inMbr) chainBase = chainStartingAt(mbr, tableLba).value_or(chainBase);
    const auto sector = recordData(std::span<const std::uint8_t>(record));
    for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
      const PartitionEntry entry = loadPartitionEntry(sector, i);
      // A protective entry's C/H/S mean nothing; the boot code starts nothing by it.
      if (entry.type == kPartitionTypeEmpty || entry.type == kPartitionTypeGptProtective) continue;
      std::uint32_t base = 0;
      // Inside an extended table a link's start counts from the chain's base.
      if (!inMbr) base = isExtendedPartitionType(entry.type) ? chainBase : tableLba;
      const std::uint32_t first = base + entry.startLba;
      // Size 2048 from LBA 2048 ends at 4095. The minimum of 1 keeps the last sector of an
      // empty-sized entry at its first instead of one below it.
      const std::uint32_t last = first + std::max<std::uint32_t>(entry.sizeSectors, 1) - 1;
      addIfDisagreeing(found,
                       DisagreeingEntry{inMbr, tableLba, static_cast<int>(i + 1), entry, first, last},
                       geometry);
    }
  }
  return found;
}

}  // namespace kavrex::tool

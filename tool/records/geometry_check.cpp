/*
 * Prints the entries whose C/H/S and LBA disagree under the geometry the BIOS reports, then what
 * follows for the boot block concerned. printGeometryCheck queries the drive, has
 * disagreeingEntries compare the tables and writes a heading, a line for each entry found and a
 * closing line. printMbrGeometryCheck wraps a bare sector into a one-record list and takes the
 * same path. False means either that the query failed or that nothing disagreed; the return value
 * does not tell which.
 */
#include "tool/records/geometry_check.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "tool/disk/drive_label.hpp"
#include "tool/disk/reported_geometry.hpp"
#include "tool/records/chs_agreement.hpp"

namespace kavrex::tool {

namespace {

using ChsText = std::array<char, 16>;

// The text is returned by value, so no buffer is shared between two addresses on one line. Even
// 65535/255/255 takes only 14 bytes with its NUL.
ChsText chsText(const Chs& chs) {
  ChsText text{};
  std::snprintf(text.data(), text.size(), "%d/%d/%d", chs.cylinder, chs.head, chs.sector);
  return text;
}

// What the BIOS geometry needs at `lba`; "none" beyond C/H/S reach.
ChsText wantedText(std::uint32_t lba, const ChsGeometry& geometry) {
  const std::optional<Chs> wanted = chsOfLba(lba, geometry);
  if (wanted) return chsText(*wanted);
  ChsText text{};
  std::snprintf(text.data(), text.size(), "none");
  return text;
}

// "start C/H/S 0/32/33, LBA 2048 wants 2/0/33": a recorded address and
// what the BIOS geometry needs for its sector.
void printOffAddress(std::FILE* out, const char* which, const Chs& recorded, std::uint32_t lba,
                     const ChsGeometry& geometry) {
  // Both texts are temporaries that live until fprintf returns; their data() pointers must not be
  // kept beyond this statement.
  std::fprintf(out, " %s C/H/S %s, LBA %lu wants %s", which, chsText(recorded).data(),
               static_cast<unsigned long>(lba), wantedText(lba, geometry).data());
}

void printEntry(std::FILE* out, const DisagreeingEntry& found, const ChsGeometry& geometry) {
  // Entry numbers start again at 1 in each table, so an extended table's own LBA is printed to
  // tell the tables apart. The MBR needs none.
  if (found.inMbr) {
    std::fprintf(out, "   mbr entry %d (%02X):", found.number, found.entry.type);
  } else {
    std::fprintf(out, "   ext LBA=%lu entry %d (%02X):", static_cast<unsigned long>(found.tableLba),
                 found.number, found.entry.type);
  }
  if (!found.startAgrees) printOffAddress(out, "start", found.entry.start, found.firstLba, geometry);
  // The semicolon appears only between two complaints. At least one of them is printed, since
  // disagreeingEntries leaves out entries that agree at both ends.
  if (!found.startAgrees && !found.endAgrees) std::fputs(";", out);
  if (!found.endAgrees) printOffAddress(out, "end", found.entry.end, found.lastLba, geometry);
  std::fputs("\n", out);
}

// V1 and V2 at "over 8G" address a partition's first sector, and the next
// extended table, by the start C/H/S; the end C/H/S they never use.
void printWhatFollows(std::FILE* out, CheckedFor checkedFor) {
  // Neither sentence carries its full stop, so that view can join the two with a semicolon.
  constexpr const char* kV1 = "V1 cannot start a partition whose start is off";
  constexpr const char* kV2 =
      "V2 with \"int13h extension access\" at \"over 8G\" misses or misreads a partition or "
      "table whose start is off";
  switch (checkedFor) {
    case CheckedFor::view:
      std::fprintf(out, " %s; %s.\n", kV1, kV2);
      return;
    case CheckedFor::v1:
      std::fprintf(out, " %s.\n", kV1);
      return;
    case CheckedFor::v2:
      std::fprintf(out, " %s.\n", kV2);
      return;
  }
}

}  // namespace

bool printGeometryCheck(DiskAccess& access, std::uint8_t drive, std::span<const SectorRecordBytes> tables,
                        CheckedFor checkedFor) {
  ReportedGeometry bios;
  if (!getGeometry(access, drive, bios)) return false;
  // The BIOS gives the number of the last head, while the conversion divides by a count: last head
  // 15 means 16 heads. Without the 1, addresses would be worked out for the wrong geometry.
  const ChsGeometry geometry{bios.lastHead + 1u, bios.sectorsPerTrack};
  // The V1 check keeps the first record only. The min() is there for an empty list, where first(1)
  // would be undefined; an empty span goes through and yields no entries.
  const std::span<const SectorRecordBytes> checked =
      checkedFor == CheckedFor::v1 ? tables.first(std::min<std::size_t>(tables.size(), 1)) : tables;
  const std::vector<DisagreeingEntry> found = disagreeingEntries(checked, geometry);
  // Leaving before the heading is what keeps a disk without disagreements silent.
  if (found.empty()) return false;
  std::FILE* out = access.console.out;
  std::fprintf(out, " %s entries whose C/H/S do not address their LBA with the BIOS's %u heads, %u sectors:\n",
               driveLabel(drive).c_str(), geometry.heads, geometry.sectorsPerTrack);
  for (const DisagreeingEntry& entry : found) printEntry(out, entry, geometry);
  printWhatFollows(out, checkedFor);
  return true;
}

}  // namespace kavrex::tool

namespace kavrex::tool {

bool printMbrGeometryCheck(DiskAccess& access, std::uint8_t drive, std::span<const std::uint8_t> mbr,
                           CheckedFor checkedFor) {
  SectorRecordBytes record{};
  SectorRecordHeader header;
  // This kind makes disagreeingEntries count the starts from LBA 0 and treat the record as the
  // MBR, not as an extended table.
  header.kind = kKindMbr;
  header.chs = Chs{0, 0, 1};
  header.drive = drive;
  storeRecordHeader(record, header);
  // The sector goes behind the record header, where disagreeingEntries looks for it. `mbr` must
  // hold at least 512 bytes.
  std::ranges::copy(mbr.first(kSectorBytes), recordData(std::span<std::uint8_t>(record)).begin());
  // The span covers just the local record, which outlives the call. With a length of 1 the walk
  // stops by itself, so no end record is needed.
  return printGeometryCheck(access, drive, std::span<const SectorRecordBytes>(&record, 1), checkedFor);
}

}  // namespace kavrex::tool

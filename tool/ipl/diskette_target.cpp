/*
 * Decides whether drive A: may be written and prints the reason when it may not. The command-line
 * words are checked first, then the size of the image or device, and its first sector is read
 * last. The first check that refuses ends the run of checks, so at most one message appears.
 */
#include "tool/ipl/diskette_target.hpp"

#include <array>
#include <cstdio>
#include <string>

#include "common/partition_entry.hpp"
#include "platform/drives/default_geometry.hpp"
#include "platform/drives/drive_description.hpp"
#include "platform/drives/drive_map.hpp"
#include "tool/ipl/boot_code.hpp"
#include "tool/records/boot_area.hpp"

namespace kavrex::tool {

namespace {

bool refuseCopyWords(Context& ctx) {
  if (!ctx.settings.buFileName && !ctx.settings.buOnly) return false;
  std::fprintf(ctx.console.out,
               " bu= and buonly are for the hard disk installs: FD(A:) not installed.\n");
  return true;
}

// A table that fdinst V1 copied from a hard disk comes with the V1 code in
// front of it; any other table belongs to a disk.
bool holdsForeignTable(std::span<const std::uint8_t> sectorOne) {
  if (classifySectorOne(sectorOne) != SectorOneKind::partitionTable) return false;
  bool anyEntry = false;
  for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
    const PartitionEntry entry = loadPartitionEntry(sectorOne, i);
    // An entry counts only when it has both a type and a size; a typed entry of 0 sectors does not
    // make a table.
    anyEntry = anyEntry || (entry.type != kPartitionTypeEmpty && entry.sizeSectors != 0);
  }
  return anyEntry && !isKavrexBootCode(sectorOne);
}

}  // namespace

bool refuseDisketteTarget(Context& ctx) {
  if (refuseCopyWords(ctx)) return true;
  platform::DriveMap& drives = ctx.disk.drives();
  const platform::Drive* floppy = drives.find(platform::kFloppyDrive);
  if (floppy == nullptr) return false;
  // Worked out in 64 bits: 2880 sectors of 512 bytes give 1474560.
  const std::uint64_t bytes = floppy->sectors * kSectorBytes;
  if (!platform::standardDisketteFormat(bytes)) {
    std::fprintf(ctx.console.out, " FD(A:) %s is %s, no diskette size: not installed.\n",
                 floppy->setup.path.c_str(), platform::decimalSize(bytes).c_str());
    return true;
  }
  std::array<std::uint8_t, kSectorBytes> sectorOne{};
  // A failed read does not refuse: the table check is skipped and the function returns false.
  if (drives.read(platform::kFloppyDrive, 0, 1, sectorOne).ok() && holdsForeignTable(sectorOne)) {
    std::fprintf(ctx.console.out, " FD(A:) %s holds a partition table: not installed.\n",
                 floppy->setup.path.c_str());
    return true;
  }
  return false;
}

}  // namespace kavrex::tool

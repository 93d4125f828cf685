#include "tool/records/install_guards.hpp"

#include <array>
#include <cstdio>
#include <span>

#include "tool/disk/chs_run.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/records/boot_area.hpp"
#include "tool/run/prompt.hpp"

namespace kavrex::tool {

namespace {

constexpr std::uint8_t kGptHeaderSector = 2;  // LBA 1

std::span<const std::uint8_t> mbrOf(const Context& ctx) {
  return std::span(ctx.buffer.bytes).first(kSectorBytes);
}

}  // namespace

bool confirmFloppyInstall(Context& ctx, const char* iplType) {
  std::fprintf(ctx.console.out, "\n Caution: DATA LOST in FLOPY DISK(A:) \n\n");
  std::fprintf(ctx.console.out, " install %s IPL to FD(A:) \n", iplType);
  return askYesNo(ctx, " sure ");
}

bool refuseWithoutPartitionTable(Context& ctx, std::uint8_t drive) {
  const SectorOneKind kind = classifySectorOne(mbrOf(ctx));
  const DriveLabel label = driveLabel(drive);
  switch (kind) {
    case SectorOneKind::partitionTable:
      return false;
    case SectorOneKind::noSignature:
      std::fprintf(ctx.console.out, " %s sector 1 holds no partition table (no 55h AAh): not installed.\n",
                   label.c_str());
      return true;
    case SectorOneKind::fatVolume:
    case SectorOneKind::exfatVolume:
    case SectorOneKind::ntfsVolume:
      std::fprintf(ctx.console.out,
                   " %s sector 1 is the boot sector of a file system (%s), not a partition table: "
                   "not installed.\n",
                   label.c_str(), volumeNameOf(kind));
      return true;
  }
  return true;
}

bool diskHasGpt(Context& ctx, std::uint8_t drive) {
  if (hasGptProtectiveEntry(mbrOf(ctx))) return true;
  std::array<std::uint8_t, kSectorBytes> header{};
  if (!transferSectors(ctx, drive, 0, 0, kGptHeaderSector, 1, header, DiskFunction::read)) {
    return false;
  }
  return isGptHeader(header);
}

}  // namespace kavrex::tool

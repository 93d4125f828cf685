/*
 * Prints the diskette caution and makes two checks on a hard disk before an install. Both checks
 * look at the MBR in the caller's sector buffer, so sector 1 of the drive must already be loaded
 * there. Only the GPT check goes on to read the disk, and it takes that sector into an array of
 * its own.
 */
#include "tool/records/install_guards.hpp"

#include <array>
#include <cstdio>
#include <span>

#include "common/chs.hpp"
#include "tool/disk/chs_run.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/records/boot_area.hpp"
#include "tool/run/prompt.hpp"

namespace kavrex::tool {

namespace {

constexpr std::uint8_t kGptHeaderSector = 2;  // LBA 1

std::span<const std::uint8_t> mbrOf(const DiskAccess& access) {
  return std::span(access.buffer.bytes).first(kSectorBytes);
}

}  // namespace

void announceFloppyInstall(DiskAccess& access, const char* iplType) {
  std::fprintf(access.console.out, "\n Caution: DATA LOST in FLOPY DISK(A:) \n\n");
  std::fprintf(access.console.out, " install %s IPL to FD(A:) \n", iplType);
}

bool refuseWithoutPartitionTable(DiskAccess& access, std::uint8_t drive) {
  const SectorOneKind kind = classifySectorOne(mbrOf(access));
  const DriveLabel label = driveLabel(drive);
  switch (kind) {
    case SectorOneKind::partitionTable:
      return false;
    case SectorOneKind::noSignature:
      std::fprintf(access.console.out, " %s sector 1 holds no partition table (no 55h AAh): not installed.\n",
                   label.c_str());
      return true;
    case SectorOneKind::fatVolume:
    case SectorOneKind::exfatVolume:
    case SectorOneKind::ntfsVolume:
      std::fprintf(access.console.out,
                   " %s sector 1 is the boot sector of a file system (%s), not a partition table: "
                   "not installed.\n",
                   label.c_str(), volumeNameOf(kind));
      return true;
  }
  // A kind that matches no case refuses the install, so a new enumerator blocks until it gets a
  // case of its own.
  return true;
}

bool diskHasGpt(DiskAccess& access, std::uint8_t drive) {
  // A protective entry in the buffered MBR settles the question without a disk read.
  if (hasGptProtectiveEntry(mbrOf(access))) return true;
  // A probe, not a transfer the user asked for: a sector 2 that cannot be
  // read is no GPT header, and says nothing.
  std::array<std::uint8_t, kSectorBytes> header{};
  // On cylinder 0 head 0 the LBA is the sector number less one, so sector 2 is LBA 1 on every
  // geometry and none has to be asked for.
  const platform::ChsRequest request{
      .drive = static_cast<std::uint8_t>(drive & kTransferDriveMask),
      .cx = packChsCx(Chs{.cylinder = 0, .head = 0, .sector = kGptHeaderSector}),
      .dh = 0,
      .count = 1,
  };
  if (!callChsFunction(access, request, header, DiskFunction::read)) return false;
  return isGptHeader(header);
}

}  // namespace kavrex::tool

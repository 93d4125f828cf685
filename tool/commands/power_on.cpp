#include "tool/commands/power_on.hpp"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "common/bios_disk_calls.hpp"
#include "common/chs.hpp"
#include "common/partition_entry.hpp"
#include "platform/pc/pc.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/failed_writes.hpp"
#include "tool/run/exit_codes.hpp"
#include "tool/terminal/front_end.hpp"

namespace kavrex::tool {
namespace {

// The MBR entry (1-4) of the sector's drive whose partition starts at it:
// hard disks only, since a diskette's first sector holds no partition table.
// The MBR is read as the boot code would, by function 02h at 0/0/1.
std::optional<int> partitionStartingAt(platform::BiosDisk& disk, const platform::BootSectorLoad& sector) {
  if (sector.drive < kFirstHardDisk) return std::nullopt;
  std::array<std::uint8_t, kSectorBytes> mbr{};
  const platform::ChsRequest firstSector{.drive = sector.drive, .cx = packChsCx(Chs{0, 0, 1}), .dh = 0, .count = 1};
  if (disk.readSectors(firstSector, mbr).carry()) return std::nullopt;
  if (!hasBootSignature(mbr)) return std::nullopt;
  for (std::size_t index = 0; index < kPartitionEntryCount; ++index) {
    const PartitionEntry entry = loadPartitionEntry(mbr, index);
    if (entry.type != kPartitionTypeEmpty && entry.startLba == sector.lba) return static_cast<int>(index) + 1;
  }
  return std::nullopt;
}

// The hand-off line: which sector started, the MBR entry (1-4) that starts
// at it if one does, and DL. A hard disk's sector 0 is its MBR, which the
// menu's [M] starts.
std::string handOffLine(const platform::BootSectorLoad& sector, std::optional<int> partition, std::uint8_t dl) {
  std::array<char, 128> line{};
  if (sector.drive >= kFirstHardDisk && sector.lba == 0) {
    std::snprintf(line.data(), line.size(), "started the MBR of %s with DL = %02Xh", driveLabel(sector.drive).c_str(), dl);
    return line.data();
  }
  const std::string entry = partition ? " (partition " + std::to_string(*partition) + ")" : std::string();
  std::snprintf(line.data(), line.size(), "started the boot sector at LBA %llu of %s%s with DL = %02Xh",
                static_cast<unsigned long long>(sector.lba), driveLabel(sector.drive).c_str(), entry.c_str(), dl);
  return line.data();
}

int reportHandOff(platform::Pc& pc, const platform::RunResult& result, const Console& console) {
  const std::uint8_t dl = platform::lowByte(result.registers.dx);
  // A hand-off is armed only by a read into 0000:7C00, so the load is known.
  const platform::BootSectorLoad sector = pc.handOffSector().value_or(platform::BootSectorLoad{});
  std::fprintf(console.out, "%s\n", handOffLine(sector, partitionStartingAt(pc.disk(), sector), dl).c_str());
  return kExitStarted;
}

// How the run ended, said on standard output; its exit status.
int reportEnd(platform::Pc& pc, const platform::RunResult& result, const Console& console) {
  switch (result.reason) {
    case platform::StopReason::handOff: return reportHandOff(pc, result, console);
    case platform::StopReason::keyWaitEmpty: return kExitKeysRanOut;
    case platform::StopReason::noBootSignature:
      std::fprintf(console.out, "%s\n", result.error.c_str());
      return kExitNotStarted;
    default:
      std::fprintf(console.out, "the boot code stopped: %s\n", result.error.c_str());
      return kExitNotStarted;
  }
}

}  // namespace

int commandPowerOn(Context& ctx) {
  platform::Pc pc(ctx.disk);
  return runPowerOn(pc, ctx.settings.drive, ctx.console);
}

int runPowerOn(platform::Pc& pc, std::uint8_t drive, const Console& console) {
  const terminal::FrontEndRun run =
      terminal::runOnFrontEnd(pc, console, [drive](platform::Pc& machine) { return machine.powerOn(drive); },
                              terminal::AfterRefusedWrite::ends);
  if (run.exitCode) return *run.exitCode;
  const int ended = reportEnd(pc, *run.result, console);
  // A write that failed, or that met a table another program had changed
  // (in a terminal the run ends at the next key wait then), fails the run
  // even where a boot sector started or the keys ran out after it.
  if (reportWriteFailure(pc.disk().drives(), "the boot code's write", console.err)) return kExitWriteFailed;
  return ended;
}

}  // namespace kavrex::tool

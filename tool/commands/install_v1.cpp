#include "tool/commands/install_v1.hpp"

#include <span>

#include "platform/drives/drive_map.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/mbr_area.hpp"
#include "tool/disk/write_preparation.hpp"
#include "tool/ipl/diskette_target.hpp"
#include "tool/ipl/target_line.hpp"
#include "tool/records/boot_area.hpp"
#include "tool/records/geometry_check.hpp"
#include "tool/records/install_guards.hpp"
#include "tool/run/prompt.hpp"

namespace kavrex::tool {

namespace {

// Bit 4 turns a visible partition ID into its hidden form.
constexpr std::uint8_t kHiddenIdBit = 0x10;
constexpr unsigned kVisibleIdMask = 0xEF;

std::span<std::uint8_t> hideTableOf(V1Image& image) {
  const V1ImageDescriptor& descriptor = image.descriptor;
  return std::span(image.block).subspan(descriptor.systemIdTable - descriptor.start,
                                        descriptor.systemIdCount);
}

void printVisibleIds(std::FILE* out, std::span<const std::uint8_t> table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i != 0) std::fprintf(out, ",");
    std::fprintf(out, "%02X", table[i] & kVisibleIdMask);
  }
}

// bu= and buonly promise a copy or a dry run, which V1 does not make.
bool refuseCopyWords(Context& ctx) {
  if (!ctx.settings.buFileName && !ctx.settings.buOnly) return false;
  std::fprintf(ctx.console.out, " bu= and buonly are for the V2 install: V1 not installed.\n");
  return true;
}

// What the block takes from the disk, said before the question: the disk
// identifier lies inside the 446 bytes it covers, and its menu knows only
// the four entries of the MBR.
void warnOfWhatV1Takes(Context& ctx, std::uint8_t drive) {
  const std::span<const std::uint8_t> mbr = std::span(ctx.buffer.bytes).first(kSectorBytes);
  const DriveLabel label = driveLabel(drive);
  if (hasDiskIdentifier(mbr)) {
    std::fprintf(ctx.console.out,
                 " V1 IPL overwrites disk identifier %08X of %s: systems that find their partitions "
                 "by it (Linux PARTUUID, Windows) lose track of them.\n",
                 diskIdentifierOf(mbr), label.c_str());
  }
  if (diskHasGpt(ctx, drive)) {
    std::fprintf(ctx.console.out, " %s has a GPT: the V1 menu shows only its protective entry.\n",
                 label.c_str());
  }
}

// A no at the question ends the install as a success. The block goes over
// the buffer's MBR; a block that does not fit is a failure, not a finished
// install.
Result installV1(Context& ctx, V1Image& image) {
  const std::uint8_t drive = ctx.settings.drive;
  if (refuseCopyWords(ctx)) return Result::failed();
  if (!prepareToWrite(ctx, drive)) return Result::failed();
  // The first read proves that the drive answers, and shows what the disk
  // holds before the question; its failure ends the install with 1, whatever
  // the BIOS said.
  if (!readMbrArea(ctx, drive)) return Result::failed();
  if (refuseWithoutPartitionTable(ctx, drive)) return Result::failed();
  ApplyCustomSystemIds(ctx.settings, image, ctx.console.out);
  std::fprintf(ctx.console.out, " install V1 IPL to %s \n", driveLabel(drive).c_str());
  printTargetLine(ctx, drive, bootCodeToReplace(ctx, drive));
  warnOfWhatV1Takes(ctx, drive);
  printMbrGeometryCheck(ctx, drive, std::span<const std::uint8_t>(ctx.buffer.bytes).first(kSectorBytes),
                        CheckedFor::v1);
  if (!askYesNo(ctx, " sure ")) return Result::success();
  // Read again: the table written back is the one on the disk now.
  if (const Result read = readMbrArea(ctx, drive); !read) return read;
  if (const Result prepared = PrepareV1Image(ctx, image); !prepared) return prepared;
  return writeMbrArea(ctx, drive);
}

Result fdinstV1(Context& ctx, V1Image& image) {
  if (refuseDisketteTarget(ctx)) return Result::failed();
  if (!prepareToWrite(ctx, platform::kFloppyDrive)) return Result::failed();
  announceFloppyInstall(ctx, "V1");
  printTargetLine(ctx, platform::kFloppyDrive, bootCodeToReplace(ctx, platform::kFloppyDrive));
  if (!askYesNo(ctx, " sure ")) return Result::success();
  // The hard disk's table and signature go behind the code on the diskette;
  // without them nothing reaches the diskette.
  if (const Result read = readMbrArea(ctx, ctx.settings.drive); !read) return read;
  ApplyCustomSystemIds(ctx.settings, image, ctx.console.out);
  if (const Result prepared = PrepareV1Image(ctx, image); !prepared) return prepared;
  return writeFloppyMbrArea(ctx);
}

}  // namespace

void ApplyCustomSystemIds(const RunSettings& settings, V1Image& image, std::FILE* out) {
  if (settings.systemIdCount <= 0) return;
  const std::span<std::uint8_t> table = hideTableOf(image);
  std::fprintf(out, " setting custom systemID\n");
  std::fprintf(out, "   default systemIDs = ");
  printVisibleIds(out, table);
  std::fprintf(out, "\n   to systemIDs = ");
  for (std::size_t i = 0; i < table.size(); ++i) {
    const bool given = i < settings.systemIds.size() &&
                       static_cast<int>(i) < settings.systemIdCount;
    table[i] = given ? static_cast<std::uint8_t>(settings.systemIds[i] | kHiddenIdBit) : 0x00;
  }
  printVisibleIds(out, table);
  std::fprintf(out, "\n");
}

int commandInstV1(Context& ctx, V1Image image) { return exitCodeOf(installV1(ctx, image)); }

int commandInstV1(Context& ctx) { return commandInstV1(ctx, carriedV1Image()); }

int commandFdinstV1(Context& ctx, V1Image image) { return exitCodeOf(fdinstV1(ctx, image)); }

int commandFdinstV1(Context& ctx) { return commandFdinstV1(ctx, carriedV1Image()); }

}  // namespace kavrex::tool

#include "tool/commands/install_v1.hpp"

#include <span>

#include "tool/cli/prompt.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/mbr_area.hpp"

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

// A no at the question ends the install as a success. The block goes over
// the buffer's MBR; a block that does not fit is a failure, not a finished
// install.
Result installV1(Context& ctx, V1Image& image) {
  const std::uint8_t drive = ctx.settings.drive;
  // The first read only proves that the drive answers before the question;
  // its failure ends the install with 1, whatever the BIOS said.
  if (!readMbrArea(ctx, drive)) return Result::failed();
  ApplyCustomSystemIds(ctx.settings, image, ctx.console.out);
  std::fprintf(ctx.console.out, " install V1 IPL to %s \n", driveLabel(drive).c_str());
  std::fprintf(ctx.console.out, " sure ");
  if (!YesNoPrompt(ctx)) return Result::success();
  // Read again: the table written back is the one on the disk now.
  if (const Result read = readMbrArea(ctx, drive); !read) return read;
  if (const Result prepared = PrepareV1Image(ctx, image); !prepared) return prepared;
  return writeMbrArea(ctx, drive);
}

Result fdinstV1(Context& ctx, V1Image& image) {
  std::fprintf(ctx.console.out, "\n Caution: DATA LOST in FLOPY DISK(A:) \n\n");
  std::fprintf(ctx.console.out, " install V1 IPL to FD(A:) \n");
  std::fprintf(ctx.console.out, " sure ");
  if (!YesNoPrompt(ctx)) return Result::success();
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

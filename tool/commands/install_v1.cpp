#include "tool/commands/install_v1.hpp"

#include <span>

#include "tool/cli/prompt.hpp"
#include "tool/commands/geometry_check.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/mbr_area.hpp"

namespace kavrex::tool {

namespace {

constexpr int kExitFailed = 1;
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

// The block goes over the buffer's MBR; a block that does not fit is a
// failure, not a finished install.
int prepareOrRefuse(Context& ctx, const V1Image& image) {
  return PrepareV1Image(ctx, image) == 0 ? 0 : kExitFailed;
}

}  // namespace

std::int16_t ApplyCustomSystemIds(const RunSettings& settings, V1Image& image, std::FILE* out) {
  if (settings.systemIdCount <= 0) return 0;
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
  return 0;
}

int commandInstV1(Context& ctx, V1Image image) {
  const std::uint8_t drive = ctx.settings.drive;
  // The first read only proves that the drive answers before the question.
  if (readMbrArea(ctx, drive) != 0) return kExitFailed;
  ApplyCustomSystemIds(ctx.settings, image, ctx.console.out);
  std::fprintf(ctx.console.out, " install V1 IPL to %s \n", driveLabel(drive).c_str());
  printMbrGeometryCheck(ctx, drive, std::span<const std::uint8_t>(ctx.buffer.bytes).first(kSectorBytes),
                        CheckedFor::v1);
  std::fprintf(ctx.console.out, " sure ");
  if (!YesNoPrompt(ctx)) return 0;
  // Read again: the table written back is the one on the disk now.
  if (const std::int16_t status = readMbrArea(ctx, drive); status != 0) return status;
  if (const int refused = prepareOrRefuse(ctx, image); refused != 0) return refused;
  return writeMbrArea(ctx, drive);
}

int commandInstV1(Context& ctx) { return commandInstV1(ctx, carriedV1Image()); }

int commandFdinstV1(Context& ctx, V1Image image) {
  std::fprintf(ctx.console.out, "\n Caution: DATA LOST in FLOPY DISK(A:) \n\n");
  std::fprintf(ctx.console.out, " install V1 IPL to FD(A:) \n");
  std::fprintf(ctx.console.out, " sure ");
  if (!YesNoPrompt(ctx)) return 0;
  // The hard disk's table and signature go behind the code on the diskette;
  // without them nothing reaches the diskette.
  if (const std::int16_t status = readMbrArea(ctx, ctx.settings.drive); status != 0) return status;
  ApplyCustomSystemIds(ctx.settings, image, ctx.console.out);
  if (const int refused = prepareOrRefuse(ctx, image); refused != 0) return refused;
  return writeFloppyMbrArea(ctx);
}

int commandFdinstV1(Context& ctx) { return commandFdinstV1(ctx, carriedV1Image()); }

}  // namespace kavrex::tool

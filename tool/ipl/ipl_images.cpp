#include "tool/ipl/ipl_images.hpp"

#include <algorithm>
#include <cstdio>
#include <span>

#include "common/bytes.hpp"
#include "ipl1/ipl1_image.hpp"
#include "ipl2/ipl2_image.hpp"
#include "tool/ipl/ipl_segment.hpp"

namespace kavrex::tool {

namespace {

constexpr std::uint16_t kSectorBufferBytes = kSectorBufferSectors * kSectorBytes;  // 3600h
constexpr std::uint16_t kExtraBufferBytes = kSectorBufferBytes - kSectorBytes;     // 3400h
// An option save writes sector 2 and compares sector 3, so run-time state
// must start past the MBR sector and those two.
constexpr std::uint16_t kOptionSaveReachBytes = 3 * kSectorBytes;

// The carried blocks fit where they go; the run-time checks below are for
// blocks the tool is handed otherwise.
static_assert(v1::kBlockBytes + kPartitionAreaBytes <= kSectorBytes);
static_assert(v2::kMbrStageBytes + kPartitionAreaBytes <= kSectorBytes);
static_assert(v2::UnderDos - v2::MbrSector >= kOptionSaveReachBytes);
static_assert(v2::SlotData - v2::MbrSector <= kSectorBufferBytes);
static_assert(v2::kExtraImageBytes <= kExtraBufferBytes);
static_assert(v2::iplDrive < v2::MbrStageEnd, "iplDrive lies in the MBR code copied to a disk");

std::uint16_t sectorsFor(std::uint16_t bytes) {
  return static_cast<std::uint16_t>((bytes + kSectorBytes - 1) / kSectorBytes);
}

// Steps 1-3 of the V2 preparation: constants of the build, checked before
// anything is touched.
Result checkV2Layout(const V2ImageLayout& layout, std::FILE* out) {
  const std::uint16_t imageBytes = layout.descriptor.sizeBytes();
  if (imageBytes > kSectorBufferBytes) {
    std::fprintf(out, "largest ipl routine. (size=%d)\n", imageBytes);
    return Result::refused();
  }
  if (layout.firstNonSavedVariable - layout.descriptor.start < kOptionSaveReachBytes) {
    std::fprintf(out, "\n nonsaved variables in save option sector (0x%X)\n",
                 layout.firstNonSavedVariable);
    return Result::refused();
  }
  const std::uint16_t mbrCodeBytes = layout.mbrCodeBytes();
  if (mbrCodeBytes > kMbrCodeLimitBytes) {
    std::fprintf(out, "bad IPL2 MBR size. size(%d) max(%d)\n", mbrCodeBytes, kMbrCodeLimitBytes);
    return Result::failed();
  }
  return Result::success();
}

void copyFromSegment(DiskAccess& access, IplSegment& segment, std::uint16_t offset,
                     std::uint16_t bytes, std::size_t bufferOffset) {
  const std::vector<std::uint8_t> run = segment.pc().read(kIplSegment, offset, bytes);
  std::ranges::copy(run, access.buffer.bytes.begin() + static_cast<std::ptrdiff_t>(bufferOffset));
}

}  // namespace

V1Image carriedV1Image() {
  V1Image image;
  V1ImageDescriptor& descriptor = image.descriptor;
  descriptor.segment = kV1ImageSegment;
  descriptor.start = v1::blockStart;
  descriptor.end = static_cast<std::uint16_t>(v1::blockStart + images::ipl1Block.size());
  descriptor.systemIdTable = v1::hideTable;
  descriptor.systemIdCount = v1::hideTableCount;
  image.block.assign(images::ipl1Block.begin(), images::ipl1Block.end());
  return image;
}

V2ImageLayout carriedV2Layout() {
  const std::span<const std::uint8_t> segment(images::ipl2Segment);
  V2ImageLayout layout;
  // The segment word is left 0 in the carried bytes; it is the segment the
  // tool's PC loads the block at.
  layout.descriptor = ImageDescriptor{
      .segment = kIplSegment,
      .start = load16(segment, v2::ImageDescriptor + 2),
      .end = load16(segment, v2::ImageDescriptor + 4),
  };
  return layout;
}

Result PrepareV1Image(DiskAccess& access, const V1Image& image) {
  const std::uint16_t size = image.descriptor.sizeBytes();
  if (size > kMbrCodeLimitBytes) {
    std::fprintf(access.console.out, "bad IPL size. size(%d) max(%d)\n", size, kMbrCodeLimitBytes);
    return Result::failed();
  }
  std::copy_n(image.block.begin(), size, access.buffer.bytes.begin());
  return Result::success();
}

PreparedImage PrepareV2Image(DiskAccess& access, std::uint8_t drive, const V2ImageLayout& layout) {
  if (const Result refused = checkV2Layout(layout, access.console.out); !refused) {
    return {.result = refused};
  }
  // A copy of its own, loaded from the carried bytes: the run's segment may
  // hold what a scan or a sector call left in its variables. The block sums
  // its own extraMBR code into iplChecksum there, so the image copied out is
  // the one the MBR stage accepts.
  IplSegment pristine(access.disk, access.console.err);
  if (!pristine.updateChecksum()) return {.result = Result::failed()};
  std::span<std::uint8_t> buffer(access.buffer.bytes);
  std::ranges::fill(buffer.subspan(kSectorBytes, kExtraBufferBytes), std::uint8_t{0});
  copyFromSegment(access, pristine, layout.descriptor.start, layout.mbrCodeBytes(), 0);
  copyFromSegment(access, pristine, layout.extraStart, layout.extraBytes(), kSectorBytes);
  buffer[kIplDriveOffset] = drive;
  const std::uint16_t imageBytes = layout.descriptor.sizeBytes();
  return {.result = Result::success(), .bytes = imageBytes, .sectors = sectorsFor(imageBytes)};
}

}  // namespace kavrex::tool

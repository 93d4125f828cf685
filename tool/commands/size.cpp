/*
 * Prints where the V1 and V2 boot blocks lie and how many bytes and sectors they take, working
 * from their descriptors alone, and adds a line when code that must fit in the MBR is over its
 * limit.
 */
#include "tool/commands/size.hpp"

namespace kavrex::tool {

namespace {

constexpr int kSectorSize = static_cast<int>(kSectorBytes);

// Rounds up, so a partly filled last sector counts whole: 512 bytes give 1, 513 give 2, and 0
// gives 0.
int sectorsFor(int bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }

void printV1Extent(std::FILE* out, const V1ImageDescriptor& image) {
  const int size = image.sizeBytes();
  std::fprintf(out, " ipl V1 segment = 0x%X (%d sectors)\n        0x%X - 0x%X (%d bytes) \n",
               image.segment, sectorsFor(size), image.start, image.end, size);
  // A size equal to the limit still fits.
  if (size > kMbrCodeLimitBytes) {
    std::fprintf(out, " bad IPL size. size(%d) max(%d)\n", size, kMbrCodeLimitBytes);
  }
}

// The sector count here is the extra part's end, not the descriptor's: both
// give the fourteen sectors of an install.
void printV2Extent(std::FILE* out, const V2ImageLayout& image) {
  const ImageDescriptor& descriptor = image.descriptor;
  const int mbrCodeBytes = image.mbrCodeBytes();
  // The count runs from the block's start to extraEnd, taken as one past the last byte, so a gap
  // between the two parts is counted too.
  std::fprintf(out,
               " ipl V2 segment = 0x%X (%d sectors)\n"
               "        MBR   0x%X - 0x%X (%d bytes) and \n"
               "        extra 0x%X - 0x%X (%d bytes) \n",
               descriptor.segment, sectorsFor(image.extraEnd - descriptor.start),
               descriptor.start, image.mbrCodeEnd, mbrCodeBytes, image.extraStart, image.extraEnd,
               image.extraBytes());
  // Only the MBR part shares its sector with the partition table, so the extra part is not
  // measured against this limit.
  if (mbrCodeBytes > kMbrCodeLimitBytes) {
    std::fprintf(out, " bad IPL2.MBR size. size(%d) max(%d)\n", mbrCodeBytes, kMbrCodeLimitBytes);
  }
}

}  // namespace

void printSizeInformation(std::FILE* out, const V1ImageDescriptor& v1Image,
                          const V2ImageLayout& v2Image) {
  std::fprintf(out, " Quorvane IPL MBR size information \n");
  printV1Extent(out, v1Image);
  printV2Extent(out, v2Image);
}

int commandSize(Context& ctx) {
  printSizeInformation(ctx.console.out, carriedV1Image().descriptor, carriedV2Layout());
  // An oversized block shows only in the printed text, not in the exit code.
  return 0;
}

}  // namespace kavrex::tool

#pragma once
// The two carried IPL blocks as the installer sees them: their extents, the
// few places inside them it reads or patches, and the preparations that copy
// them into the sector buffer from which an install writes.
//
// Both preparations check the extents first and refuse, with their message
// and before anything changes, a block that would not fit where it goes. The
// blocks this tool carries always pass; the checks take the extents as
// arguments so that a block which breaks them can be shown to be refused.

#include <cstdint>
#include <vector>

#include "common/v1_layout.hpp"
#include "common/v2_layout.hpp"
#include "tool/run/context.hpp"
#include "tool/run/result.hpp"

namespace kavrex::tool {

// Bytes 446-511 of an MBR: the four partition entries and the signature,
// which no boot code may reach into.
inline constexpr std::uint16_t kPartitionAreaBytes = 66;
inline constexpr std::uint16_t kMbrCodeLimitBytes = kSectorBytes - kPartitionAreaBytes;  // 446

// Where iplDrive lies in the MBR sector.
inline constexpr std::size_t kIplDriveOffset = v2::iplDrive - v2::MbrSector;  // 0D3h

// The V1 block never runs inside the tool; it is known by where it runs at
// boot, segment 0.
inline constexpr std::uint16_t kV1ImageSegment = 0x0000;

// A block by its run-time addresses: the image from start up to end. The V2
// block is known by this alone.
struct ImageDescriptor {
  std::uint16_t segment = 0;
  std::uint16_t start = 0;
  std::uint16_t end = 0;
  std::uint16_t sizeBytes() const { return static_cast<std::uint16_t>(end - start); }
};

// The V1 block: its extent, and the V1HideTable of systemIdCount bytes at
// systemIdTable.
struct V1ImageDescriptor : ImageDescriptor {
  std::uint16_t systemIdTable = 0;
  std::uint16_t systemIdCount = 0;
};

// The V1 block of one run: its descriptor and its end - start bytes (block
// holds at least that many). This
// copy is what the systemID option patches, so the change lives only as
// long as the run.
struct V1Image {
  V1ImageDescriptor descriptor;
  std::vector<std::uint8_t> block;
};

// The fixed addresses of the V2 block that the preparation checks and copies
// by, besides its descriptor. The MBR code and the extra part lie inside the
// image, the extra part from its second sector on.
struct V2ImageLayout {
  ImageDescriptor descriptor;
  std::uint16_t mbrCodeEnd = v2::MbrStageEnd;        // the disk's own bytes from here
  std::uint16_t extraStart = v2::OptionSector;       // sector 2 of an install
  std::uint16_t extraEnd = v2::ExtraImageEnd;        // after the last byte copied to sector 14
  std::uint16_t firstNonSavedVariable = v2::UnderDos;
  std::uint16_t mbrCodeBytes() const { return static_cast<std::uint16_t>(mbrCodeEnd - descriptor.start); }
  std::uint16_t extraBytes() const { return static_cast<std::uint16_t>(extraEnd - extraStart); }
};

// The carried V1 block, as built.
V1Image carriedV1Image();

// The carried V2 block: its descriptor as the segment holds it, with the
// segment the tool's PC loads it at.
V2ImageLayout carriedV2Layout();

// Copies the V1 block over MBR buffer bytes 0 to size-1; the rest of the
// sector (the target disk's table and signature) stays. Returns success, or 1 with
// "bad IPL size. ..." when the block would reach into the partition area,
// the buffer then unchanged. The image is the MBR sector alone, what the
// MBR-area writes move by default.
Result PrepareV1Image(DiskAccess& access, const V1Image& image);

// What a V2 preparation ends with: its result and the size of the image it
// left at the start of the sector buffer, the sectors of track 0 from 0/0/1
// that the install writes. A refusal prepared nothing: 0 bytes, 0 sectors.
struct PreparedImage {
  Result result;
  std::uint16_t bytes = 0;
  std::uint16_t sectors = 0;  // (bytes + 511) / 512
};

// Fills the sector buffer with the V2 install for `drive` (the BIOS drive the
// MBR code will load the extraMBR sectors from), from an untouched copy of
// the carried segment, never the run's: the block stamps its own iplChecksum
// in that copy, then the MBR code goes over buffer bytes
// 0-403 (404-511 keep what the buffer held), the extraMBR image from byte
// 512 with zeros behind it, and the drive into iplDrive. Returns success with
// the image's size, which the caller passes on to whatever writes it; -1 for
// an image too large for the buffer or with run-time variables inside the
// sectors an option save writes or compares; 1 for MBR code that would reach
// into the partition area. A refusal prints its message and leaves the
// buffer as it was. A checksum call that does not return is reported on
// standard error and also gives 1, with the buffer unchanged. What earlier
// entries of the run left in the run's segment (a scan, a sector call, the
// menu) plays no part.
PreparedImage PrepareV2Image(DiskAccess& access, std::uint8_t drive,
                             const V2ImageLayout& layout = carriedV2Layout());

}  // namespace kavrex::tool

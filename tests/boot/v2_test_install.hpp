#pragma once
// Puts the carried V2 segment on a test disk image the way an install lays
// it out, for the boot and QEMU tests of the MBR stage: sector 1 gets the
// 404 bytes of the stage (the image's partition table stays), sectors 2-14
// the thirteen extraMBR sectors, with iplDrive set and iplChecksum stamped
// by the C++ reference of the checksum rule.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "common/bytes.hpp"
#include "common/chs.hpp"
#include "common/option_sector.hpp"
#include "common/v2_layout.hpp"
#include "ipl2/ipl2_image.hpp"
#include "tests/support/disk_image.hpp"

namespace kavrex::test {

// The carried segment with iplDrive set and a valid iplChecksum.
inline std::vector<std::uint8_t> preparedV2Segment(std::uint8_t iplDrive) {
  std::vector<std::uint8_t> segment(images::ipl2Segment.begin(), images::ipl2Segment.end());
  segment[v2::iplDrive] = iplDrive;
  store16(segment, v2::iplChecksum, iplChecksumOfSegment(segment));
  return segment;
}

// Writes a prepared segment to sectors 1-14 of the image.
inline void writeV2Install(DiskImage& image, std::span<const std::uint8_t> segment) {
  std::vector<std::uint8_t> mbr = image.readSector(0);
  std::copy_n(segment.begin() + v2::MbrSector, v2::kMbrStageBytes, mbr.begin());
  store16(mbr, v2::BootSignature - v2::MbrSector, 0xAA55);
  image.writeSector(0, mbr);
  for (std::uint32_t k = 0; k < v2::kExtraSectors; ++k) {
    image.writeSector(1 + k, segment.subspan(v2::OptionSector + k * kSectorBytes, kSectorBytes));
  }
}

inline void installV2(DiskImage& image, std::uint8_t iplDrive) {
  writeV2Install(image, preparedV2Segment(iplDrive));
}

}  // namespace kavrex::test

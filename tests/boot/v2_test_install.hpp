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
#include "tests/boot/v2_symbol_map.hpp"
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

// A prepared segment whose menu entry is a small test block instead of the
// menu: it sets the segments and the stack as the menu does, scans the hard
// disks (scanAllDrives) and calls bootPartition for entry `entry` (0-3) of
// slot `slot`; when the boot fails it waits for keys for ever. For the
// tests that start partitions on a real BIOS through the block's own code.
inline std::vector<std::uint8_t> preparedV2SegmentBooting(std::uint8_t iplDrive, std::size_t slot,
                                                          std::size_t entry) {
  std::vector<std::uint8_t> segment(images::ipl2Segment.begin(), images::ipl2Segment.end());
  std::vector<std::uint8_t> code = {
      0x31, 0xC0,        // xor ax, ax
      0x8E, 0xD0,        // mov ss, ax
      0xBC, 0xF0, 0xFF,  // mov sp, 0FFF0h
      0x8E, 0xD8,        // mov ds, ax
      0x8E, 0xC0,        // mov es, ax
      0xFC,              // cld
  };
  const auto word = [&](std::uint16_t value) {
    code.push_back(static_cast<std::uint8_t>(value));
    code.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  const auto callNear = [&](const char* routine) {
    code.push_back(0xE8);
    word(static_cast<std::uint16_t>(v2Symbol(routine) - (v2::menuEntry + code.size() + 2)));
  };
  const auto slotAt = static_cast<std::uint16_t>(v2::SlotList + slot * v2::kSlotBytes);
  callNear("scanAllDrives");
  code.push_back(0xBE);  // mov si, the slot
  word(slotAt);
  code.push_back(0xBF);  // mov di, the entry
  word(static_cast<std::uint16_t>(slotAt + 16 + 0x1BE + 16 * entry));
  callNear("bootPartition");
  code.insert(code.end(), {0xB4, 0x00,    // mov ah, 0 (key wait)
                           0xCD, 0x16,    // int 16h
                           0xEB, 0xFA});  // jmp to the key wait
  std::copy(code.begin(), code.end(), segment.begin() + v2::menuEntry);
  segment[v2::iplDrive] = iplDrive;
  store16(segment, v2::iplChecksum, iplChecksumOfSegment(segment));
  return segment;
}

}  // namespace kavrex::test

#pragma once
// The option sector: the first extraMBR sector of a V2 install (C/H/S
// 0/0/2), with the signature, the twelve option bytes, the hide-pair table
// and iplChecksum; and the checksum rule the MBR stage accepts the extraMBR
// sectors by. Offsets here are offsets in the sector; the segment addresses
// are in common/v2_layout.hpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/v2_layout.hpp"

namespace kavrex {

inline constexpr std::size_t kOptionSectorBytes = 512;

// The offset in the option sector of an address of it in the segment (an
// address outside the sector does not compile).
consteval std::size_t optionSectorOffset(std::uint16_t address) {
  if (address < v2::OptionSector || address >= v2::OptionSector + kOptionSectorBytes) {
    throw "not an address of the option sector";
  }
  return address - v2::OptionSector;
}

namespace option_offset {
inline constexpr std::size_t signature = 0;
inline constexpr std::size_t optionBytes = optionSectorOffset(v2::OptionBytes);
inline constexpr std::size_t int13Extension = optionSectorOffset(v2::int13Extension);  // 16h
inline constexpr std::size_t hidePairTable = optionSectorOffset(v2::HidePairTable);
inline constexpr std::size_t iplChecksum = optionSectorOffset(v2::iplChecksum);
inline constexpr std::size_t checksumStart = optionSectorOffset(v2::ChecksumStart);  // the code behind it
}  // namespace option_offset

inline constexpr std::size_t kOptionByteCount = v2::OptionBytesEnd - v2::OptionBytes;
inline constexpr std::size_t kHidePairCount = 8;
static_assert(kOptionByteCount == 12);
static_assert(option_offset::hidePairTable + 2 * kHidePairCount == option_offset::iplChecksum);

// "kavrex200" and its 00h: how the tool recognises an installed V2 IPL.
inline constexpr std::array<std::uint8_t, 10> kOptionSignature = {'k', 'a', 'v', 'r', 'e',
                                                                  'x', '2', '0', '0', 0x00};
static_assert(option_offset::signature + kOptionSignature.size() == optionSectorOffset(v2::signatureFiller));

// "int13h extension access": "always" uses the extensions for every sector
// of a disk that offers them; any other value ("over 8G", 0) only for
// sectors beyond the C/H/S range.
inline constexpr std::uint8_t kInt13ExtensionOver8G = 0x00;
inline constexpr std::uint8_t kInt13ExtensionAlways = 0x01;

// The twelve option bytes at offsets 10h-1Bh, in sector order.
struct OptionBytes {
  std::uint8_t prevDrive = 0x80;
  std::uint8_t prevIndex = 0x01;
  std::uint8_t menuDisplay = 0x00;
  std::uint8_t autoBootSeconds = 0x00;
  std::uint8_t autoBootChoice = 0x00;
  std::uint8_t hideScope = 0x00;
  std::uint8_t int13Extension = kInt13ExtensionAlways;
  std::uint8_t oneActiveRule = 0x02;
  std::uint8_t patchWin98 = 0x01;
  std::uint8_t patchDos = 0x01;
  std::uint8_t patchNtfs = 0x00;
  std::uint8_t hideNtfs = 0x00;
  friend bool operator==(const OptionBytes&, const OptionBytes&) = default;
};

// Reads the twelve bytes from a whole option sector.
OptionBytes loadOptionBytes(std::span<const std::uint8_t> optionSector);

struct HidePair {
  std::uint8_t visibleId = 0;
  std::uint8_t hiddenId = 0;
  friend bool operator==(const HidePair&, const HidePair&) = default;
};

// The pairs of a fresh install; the last three are unused (00h 00h).
inline constexpr std::array<HidePair, kHidePairCount> kDefaultHidePairs = {{
    {0x06, 0x16}, {0x07, 0x17}, {0x04, 0x14}, {0x0B, 0x1B},
    {0x0C, 0x1C}, {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00},
}};

// The checksum rule: S = 0; for each byte b in order, b is rotated right by
// one bit when the low byte of S is not above it, then S = S + b mod 65536.
std::uint16_t iplChecksumOf(std::span<const std::uint8_t> bytes);

// The checksum of a V2 segment image (offset 0 = segment offset 0) over
// its checksummed range, ChecksumStart to ChecksumEnd.
std::uint16_t iplChecksumOfSegment(std::span<const std::uint8_t> segment);

// The bytes of the signature the MBR stage looks for before it sums: "ka".
inline constexpr std::size_t kSignatureMarkBytes = 2;

// Whether the MBR stage enters the menu of these thirteen extraMBR sectors
// (the option sector first, as they are loaded to 0800h): the signature's
// mark is there and iplChecksum is the checksum of the checksummed range.
bool extraAreaAccepted(std::span<const std::uint8_t> extraSectors);

}  // namespace kavrex

/*
 * Decodes the option bytes and computes the checksum that decides whether the extraMBR sectors are
 * accepted. One summing routine serves both a whole segment image and the sectors alone; the two
 * callers differ only in where the range begins. Input too short for a fixed offset throws before
 * it is read.
 */
#include "common/option_sector.hpp"

#include <algorithm>
#include <stdexcept>

namespace kavrex {

namespace {

// Sector order of the option bytes, so load and store share one list.
constexpr std::array<std::uint8_t OptionBytes::*, kOptionByteCount> kOptionFields = {
    &OptionBytes::prevDrive,      &OptionBytes::prevIndex,      &OptionBytes::menuDisplay,
    &OptionBytes::autoBootSeconds, &OptionBytes::autoBootChoice, &OptionBytes::hideScope,
    &OptionBytes::int13Extension, &OptionBytes::oneActiveRule,  &OptionBytes::patchWin98,
    &OptionBytes::patchDos,       &OptionBytes::patchNtfs,      &OptionBytes::hideNtfs,
};

void requireOptionSector(std::size_t bytes) {
  if (bytes < kOptionSectorBytes) throw std::invalid_argument("option sector shorter than 512 bytes");
}

}  // namespace

OptionBytes loadOptionBytes(std::span<const std::uint8_t> optionSector) {
  requireOptionSector(optionSector.size());
  OptionBytes options;
  // The list position is the byte's offset: i = 6 reads sector offset 16h into int13Extension, so
  // reordering the list would misassign options.
  for (std::size_t i = 0; i < kOptionFields.size(); ++i) {
    options.*kOptionFields[i] = optionSector[option_offset::optionBytes + i];
  }
  return options;
}

std::uint16_t iplChecksumOf(std::span<const std::uint8_t> bytes) {
  std::uint16_t sum = 0;
  for (std::uint8_t byte : bytes) {
    // Equality rotates too, and the sum so far matters: bytes 01h 01h add 80h, then 01h, giving
    // 0081h.
    if (static_cast<std::uint8_t>(sum) <= byte) {
      byte = static_cast<std::uint8_t>((byte >> 1) | (byte << 7));
    }
    sum = static_cast<std::uint16_t>(sum + byte);
  }
  return sum;
}

std::uint16_t iplChecksumOfSegment(std::span<const std::uint8_t> segment) {
  if (segment.size() < v2::ChecksumEnd) throw std::invalid_argument("V2 segment image too short");
  return iplChecksumOf(segment.subspan(v2::ChecksumStart, v2::kChecksumRangeBytes));
}

bool extraAreaAccepted(std::span<const std::uint8_t> extraSectors) {
  if (extraSectors.size() < v2::ChecksumEnd - v2::OptionSector) throw std::invalid_argument("extraMBR area too short");
  const bool marked = std::equal(kOptionSignature.begin(), kOptionSignature.begin() + kSignatureMarkBytes,
                                 extraSectors.begin());
  // Summing starts at 42h, just past the stored word at 40h, so the checksum never covers itself.
  const std::size_t summedFrom = option_offset::checksumStart;
  const auto stored = static_cast<std::uint16_t>(extraSectors[option_offset::iplChecksum] |
                                                 extraSectors[option_offset::iplChecksum + 1] << 8);
  // Without the mark, the sum is not computed.
  return marked && iplChecksumOf(extraSectors.subspan(summedFrom, v2::kChecksumRangeBytes)) == stored;
}

}  // namespace kavrex

#pragma once
// The backup file: a 32-byte header naming the format, then one 528-byte
// sector record for every sector kept. The length alone gives the count.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/sector_record.hpp"

namespace kavrex {

inline constexpr std::size_t kBackupHeaderBytes = 32;
inline constexpr std::size_t kBackupRecordBytes = kSectorRecordBytes;

// "trowa200 " (the last character a blank), then the zero that ends it.
inline constexpr std::array<std::uint8_t, 10> kBackupSignature = {'t', 'r', 'o', 'w', 'a',
                                                                  '2', '0', '0', ' ', 0x00};
static_assert(kBackupSignature.size() <= kBackupHeaderBytes);

// headerBytes holds what could be read from the start of the file (at most
// kBackupHeaderBytes are looked at). A backup file has the whole header with
// the signature and at least one whole record after it, and nothing else.
bool isBackupFile(std::span<const std::uint8_t> headerBytes, std::uint64_t fileLengthBytes);

// A backup file but for its end: the whole header with the signature, at
// least one whole record, then part of one more. What a copy cut short while
// its last record was appended leaves.
bool isTornBackupFile(std::span<const std::uint8_t> headerBytes, std::uint64_t fileLengthBytes);

}  // namespace kavrex

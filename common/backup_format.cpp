/*
 * Judges a file whole or torn from its first bytes and its length alone, never both.
 */
#include "common/backup_format.hpp"

#include <algorithm>

namespace kavrex {

namespace {

bool hasSignedHeader(std::span<const std::uint8_t> headerBytes) {
  // The size test comes first so that a short span is not read past its end.
  return headerBytes.size() >= kBackupHeaderBytes &&
         std::equal(kBackupSignature.begin(), kBackupSignature.end(), headerBytes.begin());
}

}  // namespace

bool isBackupFile(std::span<const std::uint8_t> headerBytes, std::uint64_t fileLengthBytes) {
  // A bare header would leave remainder 0 and pass below.
  if (!hasSignedHeader(headerBytes) || fileLengthBytes <= kBackupHeaderBytes) return false;
  return (fileLengthBytes - kBackupHeaderBytes) % kBackupRecordBytes == 0;
}

bool isTornBackupFile(std::span<const std::uint8_t> headerBytes, std::uint64_t fileLengthBytes) {
  // 561 bytes count as torn (529 % 528 = 1), but 300 do not, holding no whole record.
  if (!hasSignedHeader(headerBytes) || fileLengthBytes <= kBackupHeaderBytes + kBackupRecordBytes) {
    return false;
  }
  return (fileLengthBytes - kBackupHeaderBytes) % kBackupRecordBytes != 0;
}

}  // namespace kavrex

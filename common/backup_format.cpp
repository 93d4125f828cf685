#include "common/backup_format.hpp"

#include <algorithm>

namespace kavrex {

bool isBackupFile(std::span<const std::uint8_t> headerBytes, std::uint64_t fileLengthBytes) {
  if (headerBytes.size() < kBackupHeaderBytes) return false;
  if (!std::equal(kBackupSignature.begin(), kBackupSignature.end(), headerBytes.begin())) {
    return false;
  }
  if (fileLengthBytes <= kBackupHeaderBytes) return false;
  return (fileLengthBytes - kBackupHeaderBytes) % kBackupRecordBytes == 0;
}

}  // namespace kavrex

/*
 * Builds a drive's message label from its BIOS number: 80h gives HDD#1 and 00h gives FD#1.
 */
#include "tool/disk/drive_label.hpp"

namespace kavrex::tool {

DriveLabel driveLabel(std::uint8_t drive) {
  const bool hardDisk = (drive & kHardDiskBit) != 0;
  const int n = hardDisk ? (drive & kDriveIndexMask) + 1 : drive + 1;
  const auto digit = static_cast<char>('0' | n);
  if (hardDisk) return DriveLabel{{'H', 'D', 'D', '#', digit, '\0'}};
  return DriveLabel{{'F', 'D', '#', digit, '\0', '\0'}};
}

}  // namespace kavrex::tool

#pragma once
// Drive labels for messages: "HDD#n" for a hard disk, "FD#n" for a diskette.

#include <array>
#include <cstdint>

namespace kavrex::tool {

// Bit 80h of a BIOS drive number marks a hard disk.
inline constexpr std::uint8_t kHardDiskBit = 0x80;
// The drive's number within its kind, counted from 0.
inline constexpr std::uint8_t kDriveIndexMask = 0x7F;

// "HDD#n" or "FD#n" with the NUL. Returned by value: each call gives the
// caller its own copy, so a message that names two drives of the same kind
// needs no copy of the first label, and no later call changes an earlier one.
struct DriveLabel {
  std::array<char, 6> text{};
  const char* c_str() const { return text.data(); }
};

// "HDD#n" with n = (drive AND 7Fh) + 1 for a hard disk (bit 80h set), else
// "FD#n" with n = drive + 1; the digit is the character '0' ORed with n.
DriveLabel driveLabel(std::uint8_t drive);

}  // namespace kavrex::tool

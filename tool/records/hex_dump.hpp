#pragma once
// The hexadecimal and character dump of sector bytes that dump prints.

#include <cstdint>
#include <cstdio>
#include <span>

namespace kavrex::tool {

// Lines of 16 bytes: "%3.3X:" with the line's offset, " %2.2X" per byte,
// then "   ", the 16 bytes as characters and " \n". A byte from 20h to 7Eh
// or from A1h to DFh (the code page's half-width katakana) is printed as
// itself, every other byte as ".". A last line of fewer than 16 bytes gets
// no character column. Every caller passes one 512-byte sector: 32 lines.
void hexDump(std::FILE* out, std::span<const std::uint8_t> bytes);

// Whether hexDump prints the byte itself in the character column.
constexpr bool isDumpPrintable(std::uint8_t byte) {
  return (byte >= 0x20 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xDF);
}

}  // namespace kavrex::tool

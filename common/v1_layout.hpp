#pragma once
// The V1 block's layout, for the tool and for the boot code.
//
// This header is the one list: the build turns each line of the form
//   inline constexpr std::uint8_t NAME = 0xHH;   (or std::uint16_t)
// into `NAME equ 0xHH` of v1_layout.inc (see cmake/NasmConstants.cmake),
// which the V1 assembly includes and places its labels by; a line that
// begins `inline constexpr` in any other form fails the build. Values for
// C++ only are `constexpr`.
//
// Addresses are run-time addresses in segment 0: the block runs at 0600h
// after moving itself there from where the BIOS loaded it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kavrex::v1 {

// The block: bytes 0-445 of an MBR sector, built to run from 0600h.
inline constexpr std::uint16_t blockStart = 0x0600;
inline constexpr std::uint16_t blockEnd = 0x07BE;  // after the last byte
// V1HideTable: the last three bytes of the block, hidden IDs (visible ID
// OR 10h), 00h for an unused byte.
inline constexpr std::uint16_t hideTable = 0x07BB;
inline constexpr std::uint8_t hideTableCount = 0x03;
inline constexpr std::uint8_t carriedHideId0 = 0x16;  // hidden 06h
inline constexpr std::uint8_t carriedHideId1 = 0x17;  // hidden 07h
inline constexpr std::uint8_t carriedHideId2 = 0x1B;  // hidden 0Bh

// Run-time memory outside the block.
inline constexpr std::uint16_t v1SelEntry = 0x07BE;  // 16 bits: the selected entry's address
inline constexpr std::uint16_t loadAddress = 0x7C00;  // BIOS load, stack top, booted sector
// MBR buffer of hard disk k (drive 80h + k) at mbrBuffers + k * mbrBufferStride.
// The two bytes past 0800h make every partition table end on a 256-byte
// boundary: the address after a table's fourth entry has a low byte of 00h.
inline constexpr std::uint16_t mbrBuffers = 0x0802;
inline constexpr std::uint16_t mbrBufferStride = 0x0200;
inline constexpr std::uint16_t firstTable = 0x09C0;  // disk 0's partition table
// The grid can show five disks; the block reads no MBR beyond drive 84h.
inline constexpr std::uint8_t diskLimit = 0x05;

// The grid: disk k's entry j is drawn at row gridRow + j, column
// gridColumn + k * diskColumns, as cellChars characters.
inline constexpr std::uint8_t gridRow = 0x04;
inline constexpr std::uint8_t gridColumn = 0x03;
inline constexpr std::uint8_t diskColumns = 0x10;
inline constexpr std::uint8_t cellChars = 0x08;

// C++-only views of the list above.
constexpr std::size_t kBlockBytes = blockEnd - blockStart;
constexpr std::size_t kHideTableOffset = hideTable - blockStart;  // in the sector
constexpr std::array<std::uint8_t, hideTableCount> kCarriedHideTable = {
    carriedHideId0, carriedHideId1, carriedHideId2};

constexpr std::uint16_t mbrBufferOf(std::size_t disk) {
  return static_cast<std::uint16_t>(mbrBuffers + disk * mbrBufferStride);
}
constexpr std::uint16_t entryAddressOf(std::size_t disk, std::size_t entry) {
  return static_cast<std::uint16_t>(firstTable + disk * mbrBufferStride + entry * 16);
}

static_assert(kBlockBytes == 446, "the block fills the MBR up to its partition table");
static_assert(kHideTableOffset == 0x1BB && hideTable + hideTableCount == blockEnd);
static_assert(v1SelEntry == blockEnd);
static_assert(firstTable == mbrBufferOf(0) + 0x1BE);
static_assert((entryAddressOf(0, 4) & 0xFF) == 0 && (entryAddressOf(1, 4) & 0xFF) == 0);
static_assert(mbrBufferOf(diskLimit) + 0x200 <= loadAddress - 0x100,
              "the buffers stay clear of the stack below 7C00h");

}  // namespace kavrex::v1

#pragma once
// C/H/S addresses. The partition table and the BIOS registers pack them the
// same way: head byte; sector in bits 0-5 with cylinder bits 8-9 in bits 6-7;
// cylinder bits 0-7. In registers: CH = cylinder bits 0-7, CL = sector and
// cylinder bits 8-9, DH = head.

#include <cstdint>

namespace kavrex {

inline constexpr std::uint32_t kSectorBytes = 512;  // nasm SECTOR_BYTES

struct Chs {
  std::uint16_t cylinder = 0;  // 0-1023
  std::uint8_t head = 0;       // 0-255
  std::uint8_t sector = 1;     // 1-63
  friend bool operator==(const Chs&, const Chs&) = default;
};

// CX as INT 13h functions 02h/03h take it.
constexpr std::uint16_t packChsCx(const Chs& chs) {
  return static_cast<std::uint16_t>(((chs.cylinder & 0xFF) << 8) | ((chs.cylinder >> 2) & 0xC0) |
                                    (chs.sector & 0x3F));
}

constexpr Chs unpackChsRegisters(std::uint16_t cx, std::uint8_t dh) {
  return Chs{static_cast<std::uint16_t>((cx >> 8) | ((cx & 0xC0) << 2)), dh,
             static_cast<std::uint8_t>(cx & 0x3F)};
}

// The sector a C/H/S names on a drive of this many heads and sectors per
// track.
constexpr std::uint64_t lbaOfChs(const Chs& chs, std::uint32_t heads, std::uint32_t sectorsPerTrack) {
  return (static_cast<std::uint64_t>(chs.cylinder) * heads + chs.head) * sectorsPerTrack + chs.sector - 1;
}

// The three bytes of a partition entry or a record header: head, sector with
// cylinder bits 8-9, cylinder bits 0-7.
constexpr Chs unpackChsBytes(std::uint8_t head, std::uint8_t sectorByte, std::uint8_t cylinderLow) {
  return Chs{static_cast<std::uint16_t>(((sectorByte >> 6) << 8) | cylinderLow), head,
             static_cast<std::uint8_t>(sectorByte & 0x3F)};
}

}  // namespace kavrex

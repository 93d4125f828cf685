#pragma once
// Little-endian loads and stores on byte spans: every on-disk and in-segment
// structure is read and written through these, never by casting pointers.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavrex {

inline std::uint16_t load16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t load32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(load16(bytes, offset)) |
         (static_cast<std::uint32_t>(load16(bytes, offset + 2)) << 16);
}

inline void store16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void store32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  store16(bytes, offset, static_cast<std::uint16_t>(value));
  store16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace kavrex

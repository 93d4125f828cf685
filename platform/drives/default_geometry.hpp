#pragma once
// The geometry a drive has when no --geometry names one: what SeaBIOS under
// QEMU reports for a hard disk image of the same size and first sector, and
// the standard formats for diskette images.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/drives/drive_map.hpp"

namespace kavrex::platform {

// What function 08h reports, and how far functions 02h/03h reach: a hard
// disk's BIOS keeps its last cylinder out of the 08h answer but still
// addresses it by CHS.
struct ServedGeometry {
  GeometryCounts reported;
  std::uint32_t addressableCylinders = 0;
  friend bool operator==(const ServedGeometry&, const ServedGeometry&) = default;
};

// Diskette drive type as 08h gives it in BL.
enum class DisketteType : std::uint8_t {
  none = 0,
  k360 = 1,
  m1200 = 2,
  k720 = 3,
  m1440 = 4,
  m2880 = 5,
};

struct DisketteFormat {
  std::uint64_t bytes = 0;
  GeometryCounts geometry;
  DisketteType type = DisketteType::none;
};

// What the rule went by: the size alone, or the end C/H/S of a table entry.
struct RuledGeometry {
  ServedGeometry geometry;
  std::optional<std::size_t> entry;  // 0-3, the entry QEMU took heads and sectors from
  friend bool operator==(const RuledGeometry&, const RuledGeometry&) = default;
};

// The geometry of a hard disk image of `sectors` sectors whose sector 0 is
// `firstSector` (empty or short: none readable).
RuledGeometry defaultHardDiskGeometry(std::uint64_t sectors,
                                      std::span<const std::uint8_t> firstSector = {});

// The standard format of exactly this size, if there is one.
std::optional<DisketteFormat> standardDisketteFormat(std::uint64_t bytes);
// The format an image of this size is read with: its standard one, else the
// smallest that holds it (the largest for anything bigger).
DisketteFormat disketteFormatFor(std::uint64_t bytes);

// The drive type of a diskette of this geometry, none if no standard format
// has it.
DisketteType disketteTypeOf(const GeometryCounts& geometry);

// A geometry given by --geometry: reported and addressed as given.
ServedGeometry explicitGeometry(const GeometryCounts& geometry);

}  // namespace kavrex::platform

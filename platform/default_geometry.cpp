#include "platform/default_geometry.hpp"

#include <algorithm>
#include <array>

#include "common/chs.hpp"

namespace kavrex::platform {
namespace {

// The rule, measured with a probe boot sector on blank images from 512 bytes
// to 3 TB under qemu-system-i386 with SeaBIOS:
//
// QEMU gives a disk without a partition table 16 heads and 63 sectors per
// track, so it has P = sectors / 1008 cylinders. The BIOS then picks a
// translation by P, each threshold 64 cylinders above a power of two:
//   P <  1088: none, 16 heads, P cylinders
//   P <  2112: 32 heads, P / 2 cylinders
//   P <  4160: 64 heads, P / 4 cylinders
//   P <  8256: 128 heads, P / 8 cylinders
//   otherwise: 255 heads, sectors / (255 * 63) cylinders
// always 63 sectors per track. The cylinder count is then held to 2..1024;
// CHS reaches all of them, but 08h reports one cylinder fewer (its last
// cylinder is count - 2). So 16 MiB reports 31/16/63, 1 GiB 1023/32/63 and
// anything from about 8.4 GB on 1023/255/63; sectors beyond the CHS range
// are reached only through the extensions.
constexpr std::uint32_t kQemuHeads = 16;
constexpr std::uint32_t kSectorsPerTrack = 63;
constexpr std::uint32_t kLbaHeads = 255;
constexpr std::uint64_t kTranslationSlackCylinders = 64;
constexpr std::uint64_t kMinCylinders = 2;
constexpr std::uint64_t kMaxCylinders = 1024;

struct Translation {
  std::uint64_t belowCylinders;  // applies while P is below this
  std::uint32_t heads;
  std::uint32_t cylinderShift;
};

constexpr std::array<Translation, 4> kTranslations{{
    {1024 + kTranslationSlackCylinders, 16, 0},
    {2048 + kTranslationSlackCylinders, 32, 1},
    {4096 + kTranslationSlackCylinders, 64, 2},
    {8192 + kTranslationSlackCylinders, 128, 3},
}};

constexpr std::array<DisketteFormat, 5> kDisketteFormats{{
    {368640, {40, 2, 9}, DisketteType::k360},
    {737280, {80, 2, 9}, DisketteType::k720},
    {1228800, {80, 2, 15}, DisketteType::m1200},
    {1474560, {80, 2, 18}, DisketteType::m1440},
    {2949120, {80, 2, 36}, DisketteType::m2880},
}};

static_assert(std::is_sorted(kDisketteFormats.begin(), kDisketteFormats.end(),
                             [](const DisketteFormat& a, const DisketteFormat& b) {
                               return a.bytes < b.bytes;
                             }));

}  // namespace

DriveGeometry defaultHardDiskGeometry(std::uint64_t sectors) {
  const std::uint64_t qemuCylinders = sectors / (kQemuHeads * kSectorsPerTrack);
  std::uint32_t heads = kLbaHeads;
  std::uint64_t cylinders = sectors / (kLbaHeads * kSectorsPerTrack);
  for (const Translation& translation : kTranslations) {
    if (qemuCylinders < translation.belowCylinders) {
      heads = translation.heads;
      cylinders = qemuCylinders >> translation.cylinderShift;
      break;
    }
  }
  const auto addressable =
      static_cast<std::uint32_t>(std::clamp(cylinders, kMinCylinders, kMaxCylinders));
  return DriveGeometry{Geometry{addressable - 1, heads, kSectorsPerTrack}, addressable};
}

std::optional<DisketteFormat> standardDisketteFormat(std::uint64_t bytes) {
  for (const DisketteFormat& format : kDisketteFormats) {
    if (format.bytes == bytes) return format;
  }
  return std::nullopt;
}

DisketteFormat disketteFormatFor(std::uint64_t bytes) {
  for (const DisketteFormat& format : kDisketteFormats) {
    if (format.bytes >= bytes) return format;
  }
  return kDisketteFormats.back();
}

DisketteType disketteTypeOf(const Geometry& geometry) {
  for (const DisketteFormat& format : kDisketteFormats) {
    if (format.geometry == geometry) return format.type;
  }
  return DisketteType::none;
}

DriveGeometry explicitGeometry(const Geometry& geometry) {
  return DriveGeometry{geometry, geometry.cylinders};
}

}  // namespace kavrex::platform

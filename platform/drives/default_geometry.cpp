#include "platform/drives/default_geometry.hpp"

#include <algorithm>
#include <array>

#include "common/chs.hpp"
#include "common/partition_entry.hpp"

namespace kavrex::platform {
namespace {

// The rule, measured with a probe boot sector under qemu-system-i386 with
// SeaBIOS on images from 512 bytes to 3 TB, blank and with tables whose
// first entries end on various heads and sectors. Two steps:
//
// QEMU picks the disk's physical geometry and a translation hint. When the
// MBR carries 55h AAh, the first entry (in table order) with a non-zero size,
// a non-zero end head and a non-zero end sector, for which
// sectors / (heads x sectors per track) is 1 to 16383, gives end head + 1
// heads and its end sector as sectors per track (cylinder bits ignored).
//   - Such an entry with at most 16 heads is the geometry itself, with no
//     translation: a 16 MiB image whose entry ends on head 3, sector 17
//     reports 480/4/17.
//   - With more heads (255 from Linux tools), the geometry goes by the size,
//     16 heads x 63 sectors and P = sectors / 1008 cylinders held to
//     2..16383, and the translation is "large" while P is at most 8192,
//     "lba" above.
// Without such an entry the geometry goes by the size too, with no
// translation while P is at most 1024 and "lba" above.
//
// SeaBIOS then makes the BIOS geometry from it:
//   none:  as it is;
//   large: cylinders halved and heads doubled while there are more than
//          1024 cylinders, until heads pass 127;
//   lba:   63 sectors; S = sectors / 63, heads S / 1024 rounded up to 16,
//          32, 64, 128 or 255, cylinders S / heads; anything above
//          1024 x 255 x 63 sectors is 1024/255/63;
// and holds the cylinders to 1024. CHS reaches all of them; function 08h
// reports its last cylinder as count - 2, modulo 1024 (so a disk of one
// cylinder reports 1024). A blank 16 MiB image reports 31/16/63, 1 GiB
// 1023/32/63, anything above about 8.4 GB 1023/255/63; a 1 GiB image
// partitioned by sfdisk reports 519/64/63.
constexpr std::uint32_t kQemuHeads = 16;
constexpr std::uint32_t kSectorsPerTrack = 63;
constexpr std::uint32_t kMaxUntranslatedHeads = 16;
constexpr std::uint64_t kMinQemuCylinders = 2;
constexpr std::uint64_t kMaxQemuCylinders = 16383;
constexpr std::uint64_t kMaxUntranslatedCylinders = 1024;
constexpr std::uint64_t kMaxLargeCylinders = 8192;
constexpr std::uint32_t kMaxLargeHeads = 127;
constexpr std::uint64_t kMaxBiosCylinders = 1024;
constexpr std::uint32_t kLbaMaxHeads = 255;
constexpr std::uint64_t kLbaCylinderSpan = 1024;
constexpr std::array<std::uint32_t, 4> kLbaHeadSteps{16, 32, 64, 128};

enum class Translation { none, large, lba };

struct PhysicalGeometry {
  std::uint64_t cylinders = 0;
  std::uint32_t heads = 0;
  std::uint32_t sectorsPerTrack = 0;
};

PhysicalGeometry bySize(std::uint64_t sectors) {
  return {std::clamp(sectors / (kQemuHeads * kSectorsPerTrack), kMinQemuCylinders, kMaxQemuCylinders),
          kQemuHeads, kSectorsPerTrack};
}

struct TableGuess {
  PhysicalGeometry geometry;
  std::size_t entry = 0;
};

std::optional<TableGuess> guessFromTable(std::uint64_t sectors, std::span<const std::uint8_t> mbr) {
  if (mbr.size() < kSectorBytes || !hasBootSignature(mbr)) return std::nullopt;
  for (std::size_t index = 0; index < kPartitionEntryCount; ++index) {
    const PartitionEntry entry = loadPartitionEntry(mbr, index);
    if (entry.sizeSectors == 0 || entry.end.head == 0 || entry.end.sector == 0) continue;
    const std::uint32_t heads = entry.end.head + 1u;
    const std::uint64_t cylinders = sectors / (heads * entry.end.sector);
    if (cylinders < 1 || cylinders > kMaxQemuCylinders) continue;
    return TableGuess{{cylinders, heads, entry.end.sector}, index};
  }
  return std::nullopt;
}

PhysicalGeometry largeTranslation(PhysicalGeometry geometry) {
  while (geometry.cylinders > kMaxBiosCylinders) {
    geometry.cylinders >>= 1;
    geometry.heads <<= 1;
    if (geometry.heads > kMaxLargeHeads) break;
  }
  return geometry;
}

PhysicalGeometry lbaTranslation(std::uint64_t sectors) {
  if (sectors > kLbaCylinderSpan * kLbaMaxHeads * kSectorsPerTrack) {
    return {kLbaCylinderSpan, kLbaMaxHeads, kSectorsPerTrack};
  }
  const std::uint64_t tracks = sectors / kSectorsPerTrack;
  const std::uint64_t wanted = tracks / kLbaCylinderSpan;
  std::uint32_t heads = kLbaMaxHeads;
  for (const std::uint32_t step : kLbaHeadSteps) {
    if (wanted <= step) {
      heads = step;
      break;
    }
  }
  return {tracks / heads, heads, kSectorsPerTrack};
}

ServedGeometry biosGeometry(PhysicalGeometry physical, Translation translation, std::uint64_t sectors) {
  PhysicalGeometry logical = physical;
  if (translation == Translation::large) logical = largeTranslation(physical);
  if (translation == Translation::lba) logical = lbaTranslation(sectors);
  const auto addressable = static_cast<std::uint32_t>(std::min(logical.cylinders, kMaxBiosCylinders));
  // 08h's last cylinder is count - 2 in 10 bits; counts are one more.
  const std::uint32_t reported = ((addressable + kMaxBiosCylinders - 2) % kMaxBiosCylinders) + 1;
  return ServedGeometry{GeometryCounts{reported, logical.heads, logical.sectorsPerTrack}, addressable};
}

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

RuledGeometry defaultHardDiskGeometry(std::uint64_t sectors, std::span<const std::uint8_t> firstSector) {
  const PhysicalGeometry sized = bySize(sectors);
  if (const auto guess = guessFromTable(sectors, firstSector)) {
    if (guess->geometry.heads <= kMaxUntranslatedHeads) {
      return {biosGeometry(guess->geometry, Translation::none, sectors), guess->entry};
    }
    const Translation translation =
        sized.cylinders <= kMaxLargeCylinders ? Translation::large : Translation::lba;
    return {biosGeometry(sized, translation, sectors), guess->entry};
  }
  const Translation translation =
      sized.cylinders <= kMaxUntranslatedCylinders ? Translation::none : Translation::lba;
  return {biosGeometry(sized, translation, sectors), std::nullopt};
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

DisketteType disketteTypeOf(const GeometryCounts& geometry) {
  for (const DisketteFormat& format : kDisketteFormats) {
    if (format.geometry == geometry) return format.type;
  }
  return DisketteType::none;
}

ServedGeometry explicitGeometry(const GeometryCounts& geometry) {
  return ServedGeometry{geometry, geometry.cylinders};
}

}  // namespace kavrex::platform

/*
 * Names the boot code of a first sector by comparing its bytes with the carried images and then
 * searching it for known texts. bootCodeOfDrive does the reading and hands the bytes to
 * bootCodeName, which tries the candidates in a fixed order and returns the first match. The
 * helpers index without checking the sector's length, so their callers make sure of a full sector
 * first.
 */
#include "tool/ipl/boot_code.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "common/bytes.hpp"
#include "common/chs.hpp"
#include "common/option_sector.hpp"
#include "common/v1_layout.hpp"
#include "common/v2_layout.hpp"
#include "ipl1/ipl1_image.hpp"
#include "ipl2/ipl2_image.hpp"

namespace kavrex::tool {

namespace {

// Boot code ends where the disk identifier begins.
constexpr std::size_t kCodeAreaBytes = 0x1B8;
// The V1 comparison covers the 443 bytes before this offset; what a sector holds from here on does
// not affect the match.
constexpr std::size_t kV1HideTableOffset = 0x1BB;
constexpr std::size_t kIdTextOffset = v2::ipl2IdText - v2::MbrSector;
constexpr std::size_t kIdTextBytes = v2::ipl2IdPad - v2::ipl2IdText;
constexpr std::size_t kExtraAreaBytes = v2::kExtraSectors * kSectorBytes;

bool holds(std::span<const std::uint8_t> bytes, std::string_view text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

bool holdsAll(std::span<const std::uint8_t> bytes, std::initializer_list<std::string_view> texts) {
  return std::ranges::all_of(texts, [bytes](std::string_view text) { return holds(bytes, text); });
}

using namespace std::string_view_literals;

// The texts each loader prints, as it stores them.
std::string_view foreignLoader(std::span<const std::uint8_t> code) {
  // The sv suffix keeps the zero bytes inside these texts; as plain C strings they would end at
  // the first one and match far more.
  if (holdsAll(code, {"GRUB \0"sv, "Geom\0Hard Disk\0Read\0 Error"sv})) return "GRUB 2 (boot.img)";
  if (holdsAll(code, {"Invalid partition table"sv, "Error loading operating system"sv,
                      "Missing operating system"sv})) {
    return "DOS/Windows MBR";
  }
  if (holdsAll(code, {"Missing operating system."sv, "Operating system load error."sv})) {
    // Both variants share the two texts above, so this third one decides between them.
    return holds(code, "Multiple active partitions.") ? "SYSLINUX (mbr.bin)" : "SYSLINUX (altmbr.bin)";
  }
  if (holdsAll(code, {"Missing OS\r\n"sv, "Multiple active partitions\r\n"sv, "Disk error\r\n"sv})) {
    return "SYSLINUX (gptmbr.bin)";
  }
  // Of the 1B8h bytes of code this searches the last 38h (56). The span must hold at least 180h
  // bytes, which the code area does.
  if (holds(code.subspan(0x180), "MBR \x10\0"sv)) return "install-mbr";
  return {};
}

bool isV1(std::span<const std::uint8_t> sector) {
  return std::equal(sector.begin(), sector.begin() + kV1HideTableOffset, images::ipl1Block.begin());
}

// The MBR stage names itself by its id text, whatever its build.
bool isV2(std::span<const std::uint8_t> sector) {
  // The same text is addressed twice: from the start of the segment in the carried image, and from
  // the start of the MBR sector in the sector read.
  const auto id = images::ipl2Segment.begin() + v2::ipl2IdText;
  return std::equal(id, id + kIdTextBytes, sector.begin() + kIdTextOffset);
}

std::string v2Name(std::span<const std::uint8_t> extra) {
  if (extra.size() < kExtraAreaBytes) return "kavrex V2, sectors 2-14 unreadable";
  std::string signature;
  // The signature ends at its first zero byte or at full length, and bytes outside printable ASCII
  // become '?', so disk content cannot send control characters to the terminal.
  for (std::size_t i = 0; i < kOptionSignature.size() && extra[i] != 0; ++i) {
    signature += static_cast<char>(extra[i] >= 0x20 && extra[i] < 0x7F ? extra[i] : '?');
  }
  const std::size_t checked = v2::kChecksumRangeBytes;
  const bool valid = iplChecksumOf(extra.subspan(option_offset::checksumStart, checked)) ==
                     load16(extra, option_offset::iplChecksum);
  return "kavrex V2 '" + signature + "', checksum of sectors 2-14 " + (valid ? "valid" : "wrong");
}

}  // namespace

std::string bootCodeName(std::span<const std::uint8_t> sectorOne,
                         std::span<const std::uint8_t> extraSectors) {
  if (sectorOne.size() < kSectorBytes) return "unreadable";
  const std::span<const std::uint8_t> code = sectorOne.first(kCodeAreaBytes);
  // Looks at the code area alone, so a sector with a disk identifier or partition entries but no
  // code still counts as zeros.
  if (std::ranges::all_of(code, [](std::uint8_t byte) { return byte == 0; })) return "zeros (no boot code)";
  if (isV2(sectorOne)) return v2Name(extraSectors);
  if (isV1(sectorOne)) return "kavrex V1";
  if (const std::string_view foreign = foreignLoader(code); !foreign.empty()) return std::string(foreign);
  return "other boot code";
}

bool isKavrexBootCode(std::span<const std::uint8_t> sectorOne) {
  return sectorOne.size() >= kSectorBytes && (isV2(sectorOne) || isV1(sectorOne));
}

std::string bootCodeOfDrive(platform::DriveMap& drives, std::uint8_t drive) {
  std::array<std::uint8_t, kSectorBytes> sectorOne{};
  std::array<std::uint8_t, kExtraAreaBytes> extra{};
  // Sector 1 is LBA 0 here, so the extra sectors start at LBA 1.
  if (!drives.read(drive, 0, 1, sectorOne).ok()) return "sector 1 unreadable";
  // Only the V2 block's name needs the sectors behind it.
  const bool extraRead = isV2(sectorOne) && drives.read(drive, 1, v2::kExtraSectors, extra).ok();
  // A failed read passes an empty span, which v2Name reports as unreadable sectors; for other boot
  // code the span is not looked at.
  return bootCodeName(sectorOne, extraRead ? std::span<const std::uint8_t>(extra)
                                           : std::span<const std::uint8_t>());
}

std::string extraAreaName(std::span<const std::uint8_t> sectorTwo) {
  if (sectorTwo.size() < kSectorBytes) return {};
  if (holdsAll(sectorTwo, {"loading\0"sv, "Geom\0Read\0 Error\0"sv})) return "GRUB 2 core image";
  return {};
}

}  // namespace kavrex::tool

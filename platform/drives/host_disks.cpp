/*
 * Reads the kernel's sysfs tree to list the host's whole disks and to find the geometry the BIOS
 * reported for one of them. Listing filters the block directory by name prefix, sorts by family
 * and then by runs of digits and letters, and turns the names into device paths. The geometry
 * lookup matches an MBR signature against the EDD entries and accepts only a single match whose
 * values are in range. Directories that cannot be opened count as empty, so a host without them
 * yields no disks or no geometry.
 */
#include "platform/drives/host_disks.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/drives/drive_map.hpp"

namespace kavrex::platform {
namespace {

// Matched at the start of the name only, which is why ram and zram both need an entry.
constexpr std::array<std::string_view, 7> kSkippedPrefixes{"loop", "ram", "zram", "dm-",
                                                           "md",   "sr",  "fd"};

bool skipped(std::string_view name) {
  return std::any_of(kSkippedPrefixes.begin(), kSkippedPrefixes.end(),
                     [name](std::string_view prefix) { return name.starts_with(prefix); });
}

// The cast matters: isdigit is undefined for a negative char other than EOF.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The run of digits or of other characters that starts at position.
std::string_view runAt(std::string_view name, std::size_t position) {
  std::size_t end = position;
  while (end < name.size() && isDigit(name[end]) == isDigit(name[position])) ++end;
  return name.substr(position, end - position);
}

// Compares run by run: digit runs by value, other runs shorter first, then
// by characters. The kernel names disks sda..sdz, sdaa..; nvme0n1, nvme1n1..
int compareRuns(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  // Both positions lie inside their names here, so each run holds at least one character: front()
  // is valid and the loop advances.
  while (i < a.size() && j < b.size()) {
    std::string_view runA = runAt(a, i);
    std::string_view runB = runAt(b, j);
    i += runA.size();
    j += runB.size();
    // Without leading zeros, a longer digit run is the larger number and equal lengths compare
    // correctly as text, so no conversion can overflow. For 2n1 against 10n1, the run 2 is shorter
    // than 10 and sorts first.
    if (isDigit(runA.front()) && isDigit(runB.front())) {
      while (runA.size() > 1 && runA.front() == '0') runA.remove_prefix(1);
      while (runB.size() > 1 && runB.front() == '0') runB.remove_prefix(1);
    }
    // For letters, the same length rule puts z before aa, which plain text order would reverse.
    if (runA.size() != runB.size()) return runA.size() < runB.size() ? -1 : 1;
    if (const int order = runA.compare(runB); order != 0) return order;
  }
  // Reached when the shared runs are equal: the name with nothing left sorts first, so c0d0 comes
  // before c0d0p1.
  return (i < a.size()) - (j < b.size());
}

// Families whose disks are told apart by letters alone: sda, sdb, .. sdaa.
constexpr std::array<std::string_view, 4> kLetteredFamilies{"xvd", "sd", "hd", "vd"};

bool allLetters(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

// The family of a disk name: a lettered family's prefix, else the leading
// letters (nvme, mmcblk, cciss).
std::string_view familyOf(std::string_view name) {
  for (std::string_view family : kLetteredFamilies) {
    // The rest must be letters only. For sda and sdaa the family is sd; taking all leading letters
    // would make each disk a family of its own and lose the length rule.
    if (name.starts_with(family) && allLetters(name.substr(family.size()))) return family;
  }
  std::size_t end = 0;
  while (end < name.size() && std::isalpha(static_cast<unsigned char>(name[end])) != 0) ++end;
  // The result views the caller's name, so that string must outlive it. For cciss!c0d0 it stops at
  // the exclamation mark.
  return name.substr(0, end);
}

// A number the kernel wrote into one of its files: decimal, or hexadecimal
// after 0x.
std::optional<std::uint64_t> readNumber(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  // Extraction takes one word and drops the trailing newline; a missing or empty file fails here.
  if (!(in >> text)) return std::nullopt;
  try {
    std::size_t used = 0;
    // Base 0 takes the base from the prefix, so 0x80 reads as 128. Text without a number, or one
    // too large, throws and ends as no value.
    const std::uint64_t value = std::stoull(text, &used, 0);
    // Rejects a number followed by other characters, such as 12ab.
    if (used != text.size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The 08h answer of one EDD entry, if it holds one.
std::optional<GeometryCounts> legacyGeometry(const std::filesystem::path& entry) {
  const auto lastCylinder = readNumber(entry / "legacy_max_cylinder");
  const auto lastHead = readNumber(entry / "legacy_max_head");
  const auto sectorsPerTrack = readNumber(entry / "legacy_sectors_per_track");
  if (!lastCylinder || !lastHead || !sectorsPerTrack) return std::nullopt;
  // The limits of BIOS addressing: ten bits of cylinder, eight of head, and sectors numbered from
  // 1 to 63. They also ensure that the casts below lose nothing.
  if (*lastCylinder > 1023 || *lastHead > 255 || *sectorsPerTrack < 1 || *sectorsPerTrack > 63) {
    return std::nullopt;
  }
  // Cylinders and heads are reported as the last index, counted from 0, hence the + 1; sectors per
  // track is already a count. So 1022, 254 and 63 become 1023, 255 and 63.
  return GeometryCounts{static_cast<std::uint32_t>(*lastCylinder + 1),
                  static_cast<std::uint32_t>(*lastHead + 1),
                  static_cast<std::uint32_t>(*sectorsPerTrack)};
}

constexpr std::string_view kEddEntryPrefix = "int13_dev";

}  // namespace

std::optional<EddGeometry> eddGeometry(const std::filesystem::path& sysfsRoot,
                                       std::uint32_t diskSignature) {
  if (diskSignature == 0) return std::nullopt;
  std::optional<std::filesystem::path> match;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(sysfsRoot / "firmware" / "edd", error)) {
    if (!entry.path().filename().string().starts_with(kEddEntryPrefix)) continue;
    // An entry whose signature cannot be read holds no value, which compares unequal, so it is
    // passed over.
    if (readNumber(entry.path() / "mbr_signature") != diskSignature) continue;
    // Directory order is unspecified, so taking the first of two matches would be arbitrary. The
    // geometry is read only after the loop, so a second match counts even if its entry has no
    // usable values.
    if (match) return std::nullopt;
    match = entry.path();
  }
  if (!match) return std::nullopt;
  const auto geometry = legacyGeometry(*match);
  if (!geometry) return std::nullopt;
  return EddGeometry{match->filename().string(), *geometry};
}

bool kernelDiskOrder(const std::string& a, const std::string& b) {
  const std::string_view familyA = familyOf(a);
  const std::string_view familyB = familyOf(b);
  // Families compare as plain text, and equal ones have equal length, so the same prefix is cut
  // from both names below.
  if (familyA != familyB) return familyA < familyB;
  return compareRuns(std::string_view(a).substr(familyA.size()),
                     std::string_view(b).substr(familyB.size())) < 0;
}

std::vector<std::string> hostDiskNames(const std::filesystem::path& sysfsRoot) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(sysfsRoot / "block", error)) {
    std::string name = entry.path().filename().string();
    if (!skipped(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), kernelDiskOrder);
  return names;
}

std::vector<std::string> hostDiskPaths(const std::filesystem::path& sysfsRoot) {
  std::vector<std::string> paths;
  for (std::string name : hostDiskNames(sysfsRoot)) {
    // The names are already sorted, so the limit keeps the first disks in kernel order.
    if (paths.size() == kMaxHardDisks) break;
    // A sysfs name cannot contain a slash, so the kernel writes an exclamation mark in its place.
    std::replace(name.begin(), name.end(), '!', '/');
    paths.push_back("/dev/" + name);
  }
  return paths;
}

// Asked separately because the disk list leaves out fd names. A failed lookup counts as no drive.
bool hostHasFloppy(const std::filesystem::path& sysfsRoot) {
  std::error_code error;
  return std::filesystem::exists(sysfsRoot / "block" / "fd0", error);
}

}  // namespace kavrex::platform

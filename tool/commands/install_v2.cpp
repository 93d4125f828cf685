#include "tool/commands/install_v2.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/option_sector.hpp"
#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"
#include "common/v2_layout.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/held_writes.hpp"
#include "tool/disk/mbr_area.hpp"
#include "tool/disk/reported_geometry.hpp"
#include "tool/disk/write_preparation.hpp"
#include "tool/ipl/copy_file.hpp"
#include "tool/ipl/disk_tables.hpp"
#include "tool/ipl/boot_code.hpp"
#include "tool/ipl/diskette_target.hpp"
#include "tool/ipl/ipl_segment.hpp"
#include "tool/ipl/target_line.hpp"
#include "tool/ipl/track_zero.hpp"
#include "tool/records/boot_area.hpp"
#include "tool/records/geometry_check.hpp"
#include "tool/records/install_guards.hpp"
#include "tool/run/prompt.hpp"
#include "tool/run/result.hpp"

namespace kavrex::tool {

namespace {

constexpr std::size_t kNameBufferBytes = 16;
// The code area the comparison looks at: sector 2 from behind iplChecksum,
// sector 14 up to the end of the image (the zeros behind it do not count).
constexpr std::size_t kCodeEndInLastSector =
    v2::kExtraImageBytes - (v2::kExtraSectors - 1) * kSectorBytes;
// Values that fill a sector nobody uses (formatters, erasers, fresh disks).
constexpr std::array<std::uint8_t, 5> kFreeFillValues = {0x00, 0x40, 0xE5, 0xEE, 0xFF};
constexpr int kUsedSectorsPerLine = 4;

static_assert(kCodeEndInLastSector == 0x1E0);

std::span<const std::uint8_t> dataOf(const SectorRecordBytes& record) {
  return recordData(std::span<const std::uint8_t>(record));
}

// Sector `sector` (1-14) of the prepared image in the sector buffer.
std::span<std::uint8_t> imageSector(Context& ctx, std::uint8_t sector) {
  return std::span(ctx.buffer.bytes).subspan((sector - 1u) * kSectorBytes, kSectorBytes);
}

bool isOwnSector(Context& ctx, std::uint8_t sector, std::span<const std::uint8_t> data) {
  const std::size_t from = sector == kOptionSectorNumber ? option_offset::checksumStart : 0;
  const std::size_t to = sector == kLastExtraSectorNumber ? kCodeEndInLastSector : kSectorBytes;
  const std::span<const std::uint8_t> image = imageSector(ctx, sector);
  return std::equal(data.begin() + static_cast<std::ptrdiff_t>(from),
                    data.begin() + static_cast<std::ptrdiff_t>(to),
                    image.begin() + static_cast<std::ptrdiff_t>(from));
}

bool isFreeSector(std::span<const std::uint8_t> data) {
  const std::uint8_t fill = data.front();
  return std::ranges::all_of(data, [fill](std::uint8_t byte) { return byte == fill; }) &&
         std::ranges::find(kFreeFillValues, fill) != kFreeFillValues.end();
}

// What the look at sectors 2 to 14 found.
struct ExtraAreaSurvey {
  bool signatureFound = false;
  std::array<char, kNameBufferBytes> name{};  // sector 2's first 10 bytes, NUL-ended
  std::array<bool, v2::kExtraSectors> own{};  // sector 2 first
  bool sameIpl = true;
  bool areaClean = true;
  bool alreadyInstalled() const { return signatureFound && sameIpl; }
};

bool& ownFlag(ExtraAreaSurvey& survey, std::uint8_t sector) {
  return survey.own[sector - kOptionSectorNumber];
}

void probeSignature(Context& ctx, std::uint8_t drive, ExtraAreaSurvey& survey) {
  const std::optional<SectorRecordBytes> sector = readTrackZeroSector(ctx, drive, kOptionSectorNumber);
  if (!sector) return;
  const std::span<const std::uint8_t> data = dataOf(*sector);
  std::copy_n(data.begin(), kOptionSignature.size(), survey.name.begin());
  survey.name.back() = '\0';
  survey.signatureFound = std::equal(data.begin(), data.begin() + kOptionSignature.size(),
                                     imageSector(ctx, kOptionSectorNumber).begin());
}

void comparisonPass(Context& ctx, std::uint8_t drive, ExtraAreaSurvey& survey) {
  for (std::uint8_t s = kOptionSectorNumber; s <= kLastExtraSectorNumber; ++s) {
    const std::optional<SectorRecordBytes> sector = readTrackZeroSector(ctx, drive, s);
    ownFlag(survey, s) = sector && isOwnSector(ctx, s, dataOf(*sector));
    if (!ownFlag(survey, s)) survey.sameIpl = false;
  }
}

// Lists the used sectors, four to a line as the sectors read are counted,
// each tagged when it holds this block's code.
void usagePass(Context& ctx, std::uint8_t drive, ExtraAreaSurvey& survey) {
  std::FILE* out = ctx.console.out;
  int readSectors = 0;
  int freeSectors = 0;
  for (std::uint8_t s = kOptionSectorNumber; s <= kLastExtraSectorNumber; ++s) {
    const std::optional<SectorRecordBytes> sector = readTrackZeroSector(ctx, drive, s);
    if (!sector) {
      survey.areaClean = false;
      continue;
    }
    if (isFreeSector(dataOf(*sector))) {
      ++readSectors;
      ++freeSectors;
      continue;
    }
    if (readSectors == freeSectors) std::fprintf(out, " already used extraMBR sector area (C/H/S):\n");
    const bool lineFull = readSectors > 0 && readSectors % kUsedSectorsPerLine == 0;
    std::fprintf(out, "%s  %d/%d/%d %s.", lineFull ? "\n" : "", 0, 0, int{s},
                 ownFlag(survey, s) ? "(kavrex)" : "");
    ++readSectors;
    survey.areaClean = false;
  }
  if (readSectors != freeSectors) std::fprintf(out, "\n");
}

// What another program keeps in sectors 2 to 14, when it is one the tool
// knows: its name, and the copy that would let tohdd bring it back.
void nameForeignData(Context& ctx, std::uint8_t drive) {
  const std::optional<SectorRecordBytes> sector = readTrackZeroSector(ctx, drive, kOptionSectorNumber);
  if (!sector) return;
  const std::string found = extraAreaName(dataOf(*sector));
  if (found.empty()) return;
  std::fprintf(ctx.console.out, " %s sectors 2-14 hold a %s, which this install overwrites.\n",
               driveLabel(drive).c_str(), found.c_str());
  if (!ctx.settings.buFileName) {
    std::fprintf(ctx.console.out,
                 " Keep a copy with bu=FILE (tohdd FILE puts it back), or answer n.\n");
  }
}

// The re-install question of an earlier install of this block, or the
// warning about another program's data.
void reportEarlierContent(Context& ctx, std::uint8_t drive, const ExtraAreaSurvey& survey) {
  std::FILE* out = ctx.console.out;
  const DriveLabel label = driveLabel(drive);
  if (survey.alreadyInstalled()) {
    std::fprintf(out, " already installed '%s' to %s.\n", survey.name.data(), label.c_str());
    if (!askYesNo(ctx, " re-install V2 IPL and keep option data ? ")) {
      std::fprintf(out, "  (reset 'boot option data' to default)\n");
      return;
    }
    // A read that fails now leaves the image's defaults.
    if (const auto sector = readTrackZeroSector(ctx, drive, kOptionSectorNumber)) {
      std::copy_n(dataOf(*sector).begin() + option_offset::optionBytes, kOptionByteCount,
                  imageSector(ctx, kOptionSectorNumber).begin() + option_offset::optionBytes);
    }
    return;
  }
  if (!survey.areaClean) {
    std::fprintf(out, "\a\n%s extraMBR sector, already used other program or tools or drivers.\n\n",
                 label.c_str());
    nameForeignData(ctx, drive);
  }
}

// A disk the install would damage beyond its boot area: no partition table
// in sector 1, a GPT in the sectors behind it, or a partition that starts
// there.
bool refuseDisk(Context& ctx, std::uint8_t drive) {
  if (refuseWithoutPartitionTable(ctx, drive)) return true;
  const DriveLabel label = driveLabel(drive);
  if (diskHasGpt(ctx, drive)) {
    std::fprintf(ctx.console.out,
                 " %s has a GPT, whose header and entries lie in the sectors V2 writes: "
                 "not installed.\n",
                 label.c_str());
    return true;
  }
  const std::span<const std::uint8_t> mbr = std::span(ctx.buffer.bytes).first(kSectorBytes);
  if (const int entry = entryStartingBelow(mbr, kV2InstallSectors); entry != 0) {
    std::fprintf(ctx.console.out,
                 " %s partition %d starts at LBA %u, inside the sectors V2 writes: not installed.\n",
                 label.c_str(), entry,
                 loadPartitionEntry(mbr, static_cast<std::size_t>(entry - 1)).startLba);
    return true;
  }
  return false;
}

// A fresh install writes "int13h extension access" = "always": the menu
// then reads every sector through the extensions where the BIOS has them
// and by the recorded C/H/S where it has none, whatever geometry the tables
// were made for. Option data kept from an earlier install may hold "over
// 8G" (any value but "always" acts so): the geometry check then names the
// entries the menu would misread, and one question offers "always"; yes
// sets it in the option sector written, no keeps the stored value.
void offerExtensionAccess(Context& ctx, std::uint8_t drive) {
  std::uint8_t& access = imageSector(ctx, kOptionSectorNumber)[option_offset::int13Extension];
  if (access == kInt13ExtensionAlways) return;
  if (const std::optional<DriveScan> tables = scanPartitionTables(ctx, drive)) {
    printGeometryCheck(ctx, drive, tables->shown(), CheckedFor::v2);
  }
  if (askYesNo(ctx, " kept \"int13h extension access\" is \"over 8G\": set it to \"always\" ? ")) {
    access = kInt13ExtensionAlways;
  }
}

void printOpeningLine(Context& ctx, std::uint8_t drive) {
  std::FILE* out = ctx.console.out;
  const DriveLabel label = driveLabel(drive);
  std::fprintf(out, " install V2 IPL to %s ", label.c_str());
  if (ctx.settings.buOnly) std::fprintf(out, " ( not write to %s ) ", label.c_str());
  if (ctx.settings.buFileName) {
    std::fprintf(out, "\n ( and %s overwrite sector to backup '%s' ) ", label.c_str(),
                 ctx.settings.buFileName->c_str());
  }
}

void printFinalNotes(Context& ctx, std::uint8_t drive) {
  std::FILE* out = ctx.console.out;
  if (ctx.settings.buOnly) {
    std::fprintf(out, " (buonly mode, don't write to %s)\n", driveLabel(drive).c_str());
  }
  if (ctx.settings.buFileName) std::fprintf(out, " (backup to %s)\n", ctx.settings.buFileName->c_str());
}

// The install's sector records in the order of the writes: the extraMBR
// sectors first, sector 1 last. Until sector 1 is written the disk starts
// its old boot code, and the new stage is written only over a whole new
// area, so a cut anywhere leaves either the old MBR or a complete install.
std::vector<SectorRecordBytes> imageRecords(std::uint8_t drive, std::uint16_t imageSectors) {
  std::vector<SectorRecordBytes> records;
  for (std::uint16_t sector = kOptionSectorNumber; sector <= imageSectors; ++sector) {
    records.push_back(trackZeroRecord(drive, static_cast<std::uint8_t>(sector)));
  }
  records.push_back(trackZeroRecord(drive, kMbrSectorNumber));
  return records;
}

// The prepared image's sectors (`targets`) go to track 0 of the drive.
// Every sector's old content goes to the copy file (if any), synced once,
// before the first write. The writes are flushed once at the end, and the
// other sectors before sector 1 is written, so that the MBR never reaches
// the disk ahead of the code it starts. After the first failed write
// nothing more is written. True when the run failed.
bool writeImage(Context& ctx, std::uint8_t drive, const std::vector<SectorRecordBytes>& targets,
                CopyFile* copy) {
  std::FILE* out = ctx.console.out;
  const DriveLabel label = driveLabel(drive);
  const std::vector<SectorCopy> copies = copy != nullptr ? CopySectors(ctx, *copy, targets) : std::vector<SectorCopy>{};
  // A sector missing from the copy could not be put back: after one failed
  // copy nothing is written.
  bool failed = !allCopied(copies);
  HeldWrites held(ctx.disk.drives());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::uint8_t sector = recordChs(targets[i]).sector;
    std::array<char, 16> address{};
    std::snprintf(address.data(), address.size(), "%d/%d/%d ", 0, 0, int{sector});
    std::fprintf(out, "%s ", address.data());
    if (copy != nullptr) printSectorCopy(ctx, drive, copies[i]);
    if (!failed && !ctx.settings.buOnly) {
      std::fprintf(out, "write to %s", label.c_str());
      SectorRecordBytes record = targets[i];
      std::ranges::copy(imageSector(ctx, sector), recordData(std::span<std::uint8_t>(record)).begin());
      const bool ordered = sector != kMbrSectorNumber || held.flush(drive);
      if (!ordered || !runSegment(ctx).writeSectorRecord(record)) {
        std::fprintf(out, "\n cannot restore to %s. ", label.c_str());
        failed = true;
      }
    }
    std::fprintf(out, "\n");
  }
  if (!held.flush(drive)) {  // the host's reason is on standard error
    std::fprintf(out, " cannot restore to %s. \n", label.c_str());
    failed = true;
  }
  return failed;
}

// Every failure but the second MBR read ends the install with 1; that read
// gives its BIOS status. A no to a question ends it as a success.
Result installV2(Context& ctx, const V2ImageLayout& layout) {
  std::FILE* out = ctx.console.out;
  const std::uint8_t drive = ctx.settings.drive;
  if (!ctx.settings.buOnly && !prepareToWrite(ctx, drive)) return Result::failed();
  // The first read only proves that the drive answers, and shows what the
  // disk holds before any question.
  if (!readMbrArea(ctx, drive)) return Result::failed();
  if (refuseDisk(ctx, drive)) return Result::failed();
  printOpeningLine(ctx, drive);
  std::fprintf(out, "\n");
  printTargetLine(ctx, drive, bootCodeToReplace(ctx, drive));
  if (!askYesNo(ctx, " check disk information. ready ? ")) return Result::success();
  // Read again: the table kept behind the code is the one on the disk now.
  if (const Result read = readMbrArea(ctx, drive); !read) return read;
  ReportedGeometry geometry;
  if (!getGeometry(ctx, drive, geometry)) return Result::failed();
  // A refused image is a failed install, whatever the preparation answered.
  const PreparedImage image = PrepareV2Image(ctx, drive, layout);
  if (!image.result) return Result::failed();
  if (geometry.sectorsPerTrack < image.sectors) {
    std::fprintf(out, "small extraMBR sectors (require %d sectors, %d sectors in %s)\n",
                 int{image.sectors}, int{geometry.sectorsPerTrack},
                 driveLabel(drive).c_str());
    return Result::failed();
  }
  ExtraAreaSurvey survey;
  probeSignature(ctx, drive, survey);
  comparisonPass(ctx, drive, survey);
  usagePass(ctx, drive, survey);
  reportEarlierContent(ctx, drive, survey);
  offerExtensionAccess(ctx, drive);
  printFinalNotes(ctx, drive);
  if (!askYesNo(ctx, " sure ? ")) return Result::success();
  const std::vector<SectorRecordBytes> targets = imageRecords(drive, image.sectors);
  if (!ctx.settings.buOnly && !unchangedSinceRead(ctx, drive, targets)) return Result::failed();
  std::optional<CopyFile> copy;
  if (ctx.settings.buFileName) {
    copy = OpenCopyFile(ctx, *ctx.settings.buFileName, drive);
    if (!copy) return Result::failed();
  }
  const bool failed = writeImage(ctx, drive, targets, copy ? &*copy : nullptr);
  finishCopyFile(ctx, copy, drive);
  return failed ? Result::failed() : Result::success();
}

// The diskette write gives its BIOS status; every other failure 1.
Result fdinstV2(Context& ctx, const V2ImageLayout& layout) {
  if (refuseDisketteTarget(ctx)) return Result::failed();
  if (!prepareToWrite(ctx, platform::kFloppyDrive)) return Result::failed();
  announceFloppyInstall(ctx, "V2");
  printTargetLine(ctx, platform::kFloppyDrive, bootCodeToReplace(ctx, platform::kFloppyDrive));
  if (!askYesNo(ctx, " sure ")) return Result::success();
  ReportedGeometry geometry;
  if (!getGeometry(ctx, platform::kFloppyDrive, geometry)) return Result::failed();
  const PreparedImage image = PrepareV2Image(ctx, platform::kFloppyDrive, layout);
  if (!image.result) return Result::failed();
  if (geometry.sectorsPerTrack < image.sectors) {
    std::fprintf(ctx.console.out, "large ipl routine (%d sectors in drive cyl.)\n",
                 int{geometry.sectorsPerTrack});
    return Result::failed();
  }
  // A BIOS starts no diskette whose sector 1 lacks the signature.
  storeBootSignature(imageSector(ctx, kMbrSectorNumber));
  return writeFloppyMbrArea(ctx, image.sectors);
}

}  // namespace

int commandInstV2(Context& ctx, const V2ImageLayout& layout) {
  return exitCodeOf(installV2(ctx, layout));
}

int commandInstV2(Context& ctx) { return commandInstV2(ctx, carriedV2Layout()); }

int commandFdinstV2(Context& ctx, const V2ImageLayout& layout) {
  return exitCodeOf(fdinstV2(ctx, layout));
}

int commandFdinstV2(Context& ctx) { return commandFdinstV2(ctx, carriedV2Layout()); }

}  // namespace kavrex::tool

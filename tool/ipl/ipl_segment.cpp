#include "tool/ipl/ipl_segment.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "common/bytes.hpp"
#include "common/option_sector.hpp"
#include "common/v2_layout.hpp"
#include "ipl2/ipl2_image.hpp"
#include "tool/records/record_list.hpp"

namespace kavrex::tool {

namespace {

// The slots a scan may fill and the header the scan writes into the slot the
// limit refuses.
constexpr std::size_t kSlotAreaBytes = (kScanDriveSlots + 1) * kSectorRecordBytes;
// What scanDriveEntry leaves in ScanDriveNo when the drive's MBR could not be
// read.
constexpr std::uint8_t kScanDriveFailed = 0xFF;

static_assert(v2::kSlotBytes == kSectorRecordBytes);
static_assert(kScanDriveSlots == kRecordListSlots);
static_assert(v2::SlotList + kSlotAreaBytes <= 0x10000, "the slots stay inside the segment");

}  // namespace

IplSegment::IplSegment(platform::BiosDisk& disk, std::FILE* err) : pc_(disk), err_(err) {
  pc_.write(kIplSegment, 0, images::ipl2Segment);
  pc_.write16(kIplSegment, v2::ImageDescriptor, kIplSegment);
}

Result IplSegment::callEntry(std::uint16_t entry, const char* name) {
  const std::uint8_t carried = pc_.read8(kIplSegment, v2::int13Extension);
  pc_.write8(kIplSegment, v2::int13Extension, kInt13ExtensionAlways);
  const platform::RunResult result = pc_.farCall(kIplSegment, entry, platform::Registers{});
  pc_.write8(kIplSegment, v2::int13Extension, carried);
  if (result.reason == platform::StopReason::returned) return Result::success();
  std::fprintf(err_, "kavrex: the V2 block's %s did not return: %s\n", name, result.error.c_str());
  return Result::failed();
}

// In place, and only the slots that hold anything: after a scan, the ones
// it filled. A slot is looked at by one compare with an empty one, far
// cheaper than writing it.
void IplSegment::clearSlotArea() {
  static constexpr SectorRecordBytes kEmptySlot{};
  const std::span<std::uint8_t> area =
      pc_.memory().subspan(platform::linearAddress(kIplSegment, v2::SlotList), kSlotAreaBytes);
  for (std::size_t at = 0; at < area.size(); at += kSectorRecordBytes) {
    const std::span<std::uint8_t> slot = area.subspan(at, kSectorRecordBytes);
    if (std::memcmp(slot.data(), kEmptySlot.data(), slot.size()) != 0) std::fill(slot.begin(), slot.end(), 0);
  }
}

DriveScan IplSegment::scanDrive(std::uint8_t drive) {
  // The entry writes no end marker: the list ends at the first slot that is
  // still zero.
  clearSlotArea();
  pc_.write8(kIplSegment, v2::ScanDriveNo, drive);
  DriveScan scan;
  if (!callEntry(v2::scanDriveEntry, "scanDriveEntry")) return scan;
  scan.returned = true;
  for (std::size_t k = 0; k < kScanDriveSlots; ++k) {
    const auto offset = static_cast<std::uint16_t>(v2::SlotList + k * kSectorRecordBytes);
    if (pc_.read8(kIplSegment, offset) == kKindEnd) break;
    pc_.readInto(kIplSegment, offset, scan.records.emplace_back());
  }
  scan.mbrUnreadable = pc_.read8(kIplSegment, v2::ScanDriveNo) == kScanDriveFailed;
  scan.cutShort = pc_.read8(kIplSegment, v2::ScanOverflow) != 0;
  return scan;
}

void IplSegment::storeFirstSlot(const SectorRecordBytes& record) {
  pc_.write(kIplSegment, v2::SlotList, record);
}

Result IplSegment::readSectorRecord(SectorRecordBytes& record) {
  storeFirstSlot(record);
  if (!callEntry(v2::readSectorEntry, "readSectorEntry")) return Result::failed();
  if (pc_.read16(kIplSegment, v2::ReadResult) != 0) return Result::failed();
  pc_.readInto(kIplSegment, v2::SlotData, std::span(record).subspan(kRecordDataOffset, kSectorBytes));
  return Result::success();
}

Result IplSegment::writeSectorRecord(const SectorRecordBytes& record) {
  storeFirstSlot(record);
  if (!callEntry(v2::writeSectorEntry, "writeSectorEntry")) return Result::failed();
  return pc_.read16(kIplSegment, v2::WriteResult) == 0 ? Result::success() : Result::failed();
}

Result IplSegment::updateChecksum() {
  return callEntry(v2::updateChecksumEntry, "updateChecksumEntry");
}

IplSegment& runSegment(Context& ctx) {
  if (!ctx.iplSegment) ctx.iplSegment = std::make_shared<IplSegment>(ctx.disk, ctx.console.err);
  return *ctx.iplSegment;
}

}  // namespace kavrex::tool

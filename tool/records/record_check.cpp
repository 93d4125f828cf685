#include "tool/records/record_check.hpp"

#include <algorithm>
#include <array>

#include "tool/records/record_class.hpp"

namespace kavrex::tool {
namespace {

// On cylinder 0 head 0 the LBA is the sector number less one, whatever
// the sectors per track: any count serves the conversion.
constexpr std::uint32_t kSectorsOfAnyTrack = 63;

bool knownKind(std::uint8_t kind) {
  return kind == kKindMbr || kind == kKindExtendedTable || kind == kKindExtraMbrArea ||
         kind == kKindOther;
}

std::string chsText(const Chs& chs) {
  return std::to_string(chs.cylinder) + "/" + std::to_string(chs.head) + "/" +
         std::to_string(chs.sector);
}

// Where the address puts the record, as the fault line says it.
const char* placeOf(std::span<const std::uint8_t> record) {
  switch (recordClassAt(record)) {
    case RecordClass::mbr: return "the MBR";
    case RecordClass::extensionTable: return "a partition table by its place and signature";
    case RecordClass::extraMbr: return "a sector of the extraMBR area";
    case RecordClass::other: break;
  }
  return "a sector outside the extraMBR area";
}

// On the first track the two addresses must be the same sector, whatever
// the geometry. Beyond it the C/H/S may be for the geometry the tables were
// written with (Linux tools write 255 heads where the BIOS of a small disk
// has 16, and 1023/254/63 beyond C/H/S reach), which the tool does not
// know; the writes go by LBA wherever the drive has the extensions. There
// the LBA must lie beyond the first track too, so that both addresses give
// the record the same class.
std::optional<std::string> lbaFault(std::span<const std::uint8_t> record,
                                    const ReportedGeometry& geometry) {
  const Chs chs = recordChs(record);
  const std::uint64_t lba = recordLba(record);
  if (chs.cylinder == 0 && chs.head == 0) {
    const std::uint64_t named = lbaOfChs(chs, 1, kSectorsOfAnyTrack);
    if (lba == named) return std::nullopt;
    return "not the LBA of " + chsText(chs) + " (" + std::to_string(named) + ")";
  }
  const std::uint64_t firstTrackEnd = std::max<std::uint64_t>(geometry.sectorsPerTrack, 1);
  if (lba >= firstTrackEnd) return std::nullopt;
  return "an LBA on the first track for a C/H/S beyond it";
}

}  // namespace

std::optional<std::string> recordFault(std::span<const std::uint8_t> record,
                                       const ReportedGeometry& fileGeometry) {
  const std::uint8_t kind = recordKind(record);
  if (!knownKind(kind)) return "no kind a backup holds";
  const Chs chs = recordChs(record);
  if (chs.sector == 0) return "no such sector (sectors count from 1)";
  if (auto fault = lbaFault(record, fileGeometry)) return fault;
  // An extended table may lie anywhere but in the MBR's place (a table on
  // a 1 MiB boundary is not at head 0, sector 1); every other kind is the
  // kind of its address's class.
  const RecordClass place = recordClassAt(record);
  const bool agrees =
      kind == kKindExtendedTable ? place != RecordClass::mbr : kindOfClass(place) == kind;
  if (!agrees) return placeOf(record);
  return std::nullopt;
}

std::vector<FaultyRecord> faultyRecords(std::span<const SectorRecordBytes> records,
                                        const ReportedGeometry& fileGeometry) {
  std::vector<FaultyRecord> faults;
  int number = 0;
  for (const SectorRecordBytes& record : records) {
    ++number;
    const std::optional<std::string> fault = recordFault(record, fileGeometry);
    if (!fault) continue;
    std::array<char, 64> head{};
    std::snprintf(head.data(), head.size(), "record %d: kind %02Xh at %s (LBA %lu), ", number,
                  recordKind(record), chsText(recordChs(record)).c_str(),
                  static_cast<unsigned long>(recordLba(record)));
    faults.push_back(FaultyRecord{number, head.data() + *fault});
  }
  return faults;
}

bool printFaultyRecords(std::FILE* out, std::span<const FaultyRecord> faults) {
  for (const FaultyRecord& fault : faults) std::fprintf(out, " E:%s \n", fault.line.c_str());
  return !faults.empty();
}

}  // namespace kavrex::tool

/*
 * Sorts a sector record into a class by the C/H/S in its header and, where the place alone does
 * not decide, by the signature in its data. A second mapping turns the class into a kind byte.
 */
#include "tool/records/record_class.hpp"

#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"

namespace kavrex::tool {

RecordClass recordClassAt(std::span<const std::uint8_t> record) {
  const Chs chs = recordChs(record);
  const bool trackZero = chs.cylinder == 0 && chs.head == 0;
  if (trackZero && chs.sector == 1) return RecordClass::mbr;
  if (trackZero) return RecordClass::extraMbr;
  // Cylinder 0 head 0 is dealt with above, so this is the start of a later cylinder.
  if (chs.head == 0 && chs.sector == 1 && hasBootSignature(recordData(record))) {
    return RecordClass::extensionTable;
  }
  return RecordClass::other;
}

std::uint8_t kindOfClass(RecordClass recordClass) {
  switch (recordClass) {
    case RecordClass::mbr: return kKindMbr;
    case RecordClass::extensionTable: return kKindExtendedTable;
    case RecordClass::extraMbr: return kKindExtraMbrArea;
    case RecordClass::other: return kKindOther;
  }
  return kKindEnd;
}

}  // namespace kavrex::tool

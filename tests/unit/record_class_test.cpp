// The record-class rule, which the bu= copy and tohdd share: the address and
// the content decide the class and its kind; tohdd alone also takes a record
// that already carries kind 05h as an extension table wherever it lies.

#include "tool/records/record_class.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"
#include "tests/unit/display_test_support.hpp"
#include "tool/records/tohdd_checks.hpp"

namespace kavrex::test {
namespace {

using tool::RecordClass;

TEST(RecordClass, TheAddressAndTheContentDecide) {
  struct Case {
    const char* name;
    Chs chs;
    bool signedSector;
    std::uint8_t carriedKind;  // the kind already in the record's header
    RecordClass byRule;
    std::uint8_t kind;         // of the class by the rule
    RecordClass forRestore;
  };
  const Case cases[] = {
      {"MBR", {0, 0, 1}, true, kKindEnd, RecordClass::mbr, kKindMbr, RecordClass::mbr},
      {"MBR without signature", {0, 0, 1}, false, kKindEnd, RecordClass::mbr, kKindMbr, RecordClass::mbr},
      {"extraMBR sector", {0, 0, 2}, true, kKindEnd, RecordClass::extraMbr, kKindExtraMbrArea,
       RecordClass::extraMbr},
      {"last of track 0", {0, 0, 63}, false, kKindEnd, RecordClass::extraMbr, kKindExtraMbrArea,
       RecordClass::extraMbr},
      {"extended table", {5, 0, 1}, true, kKindEnd, RecordClass::extensionTable, kKindExtendedTable,
       RecordClass::extensionTable},
      {"head 0 sector 1 unsigned", {5, 0, 1}, false, kKindEnd, RecordClass::other, kKindOther,
       RecordClass::other},
      {"cylinder 0 head 1", {0, 1, 1}, true, kKindEnd, RecordClass::other, kKindOther, RecordClass::other},
      {"beyond CHS", {1023, 254, 63}, true, kKindEnd, RecordClass::other, kKindOther, RecordClass::other},
      // A table on a 1 MiB boundary is not at head 0 sector 1: its kind
      // keeps it an extension table for the restore.
      {"kind 05h off head 0 sector 1", {130, 1, 1}, true, kKindExtendedTable, RecordClass::other,
       kKindOther, RecordClass::extensionTable},
      {"kind 05h on track 0", {0, 0, 7}, false, kKindExtendedTable, RecordClass::extraMbr,
       kKindExtraMbrArea, RecordClass::extensionTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sector sector{};
    if (c.signedSector) storeBootSignature(sector);
    const SectorRecordBytes bytes = record(c.carriedKind, c.chs, 0, sector);
    EXPECT_EQ(tool::recordClassAt(bytes), c.byRule);
    EXPECT_EQ(tool::kindOfClass(c.byRule), c.kind);
    EXPECT_EQ(tool::restoreClassOf(bytes), c.forRestore);
  }
}

}  // namespace
}  // namespace kavrex::test

/*
 * Checks the table of partition type ids from three sides: chosen ids looked up directly, the
 * label built from a lookup plus the caller's mark for hidden types, and the whole table walked
 * against its own lookup. An id outside the table gives a null entry from the lookup but an empty
 * name and mark from the label, so code that prints labels needs no null check.
 */
#include "tool/records/partition_types.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kavrex::tool {
namespace {

struct TypeCase {
  std::uint8_t id;
  const char* name;
  bool hidden;
};

class PartitionTypeNames : public ::testing::TestWithParam<TypeCase> {};

TEST_P(PartitionTypeNames, LookupGivesNameAndHiddenFlag) {
  const TypeCase& c = GetParam();
  const PartitionTypeEntry* entry = lookupPartitionType(c.id);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->name, c.name);
  EXPECT_EQ(entry->hidden, c.hidden);
}

// Hidden types here sit 0x10 above their visible twins and share the name: 0x06 and 0x16 are both
// FAT>=32M, and only the flag differs.
INSTANTIATE_TEST_SUITE_P(Table, PartitionTypeNames,
                         ::testing::Values(TypeCase{0x00, "Empty", false},
                                           TypeCase{0x05, "Extension", false},
                                           TypeCase{0x0F, "FAT16(LBA)", false},
                                           TypeCase{0x06, "FAT>=32M", false},
                                           TypeCase{0x16, "FAT>=32M", true},
                                           TypeCase{0x07, "HPFS,NTFS", false},
                                           TypeCase{0x17, "HPFS,NTFS", true},
                                           TypeCase{0x1F, "FAT16(LBA)", true},
                                           TypeCase{0xDB, "CP/M", false},
                                           TypeCase{0xF2, "DOS secondary", false}));

TEST(PartitionTypeLabel, HiddenIdsCarryTheCallersMark) {
  const PartitionTypeLabel oneSector = partitionTypeLabel(0x16, kHiddenMarkOneSector);
  EXPECT_EQ(std::string(oneSector.name) + oneSector.mark, "FAT>=32M:hide");
  const PartitionTypeLabel recordList = partitionTypeLabel(0x1B, kHiddenMarkRecordList);
  EXPECT_EQ(std::string(recordList.name) + recordList.mark, "FAT32(LBA)~H");
}

TEST(PartitionTypeLabel, VisibleIdsHaveNoMark) {
  const PartitionTypeLabel label = partitionTypeLabel(0x0B, kHiddenMarkOneSector);
  EXPECT_STREQ(label.name, "FAT32(LBA)");
  EXPECT_STREQ(label.mark, "");
}

TEST(PartitionTypeLabel, UnknownIdsHaveNeitherNameNorMark) {
  // 0x15 is unknown although 0x05 is in the table, so adding 0x10 to a known id does not by itself
  // make a hidden type.
  for (const int id : {0xA5, 0x85, 0xFF, 0x15, 0xEE}) {
    SCOPED_TRACE(id);
    const auto type = static_cast<std::uint8_t>(id);
    EXPECT_EQ(lookupPartitionType(type), nullptr);
    const PartitionTypeLabel label = partitionTypeLabel(type, kHiddenMarkRecordList);
    EXPECT_STREQ(label.name, "");
    EXPECT_STREQ(label.mark, "");
  }
}

TEST(PartitionTypeTable, EveryEntryIsFoundUnderItsOwnId) {
  EXPECT_EQ(PartitionTypeTable.size(), 30u);
  for (const PartitionTypeEntry& entry : PartitionTypeTable) {
    // Compares addresses, not contents: if two entries shared an id, the lookup could return only
    // one of them and the other would fail here.
    EXPECT_EQ(lookupPartitionType(entry.id), &entry) << int(entry.id);
  }
}

}  // namespace
}  // namespace kavrex::tool

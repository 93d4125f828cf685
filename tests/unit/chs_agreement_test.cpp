// The rule of the geometry check: which recorded C/H/S address the sectors
// their LBAs name under a BIOS geometry, the 1023-cylinder marker, and the
// bases the LBAs of an extended table's entries count from.

#include "tool/records/chs_agreement.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/unit/display_test_support.hpp"

namespace kavrex::tool {
namespace {

using test::entry;
using test::record;
using test::tableSector;

constexpr ChsGeometry k16Heads{16, 63};

TEST(ChsAgreement, AnAddressAgreesWhenTheBiosGeometryGivesItForTheLba) {
  struct Case {
    const char* name;
    Chs recorded;
    std::uint32_t lba;
    bool agrees;
  };
  const Case cases[] = {
      {"the first sector of head 1", {0, 1, 1}, 63, true},
      {"cylinder 2, as 16 heads count", {2, 0, 33}, 2048, true},
      {"what sfdisk writes for 255 heads", {0, 32, 33}, 2048, false},
      {"the last sector C/H/S reaches", {1023, 15, 63}, 1024 * 1008 - 1, true},
      {"the marker beyond C/H/S reach", {1023, 254, 63}, 1024 * 1008, true},
      {"the marker on cylinder 1023 itself", {1023, 254, 63}, 1023 * 1008, true},
      {"a wrapped cylinder beyond reach", {0, 0, 1}, 1024 * 1008, false},
      {"the marker where C/H/S still reaches", {1023, 254, 63}, 500 * 1008, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chsAddresses(c.recorded, c.lba, k16Heads), c.agrees);
  }
  EXPECT_EQ(chsOfLba(1024 * 1008, k16Heads), std::nullopt);
  EXPECT_EQ(chsOfLba(2048, ChsGeometry{255, 63}), (Chs{0, 32, 33}));
}

// An MBR and a chain of two extended tables whose C/H/S follow 16 heads,
// with one address off in each place the LBA counts from somewhere else.
TEST(ChsAgreement, EntriesAreCheckedAtTheirAbsoluteSectors) {
  const std::array<PartitionEntry, 4> mbr = {
      entry(0x06, 63, 945, {0, 1, 1}, {0, 15, 63}),
      entry(0x05, 1008, 4032, {1, 0, 1}, {4, 15, 63}),
      entry(0xEE, 5040, 1008, {0, 0, 2}, {1023, 255, 63}),  // protective: not looked at
      entry(0x0C, 6048, 1008, {6, 0, 1}, {0, 32, 33}),      // end off
  };
  // Partitions count from their table, links from the extended partition.
  const std::array<PartitionEntry, 2> first = {
      entry(0x83, 63, 945, {1, 1, 1}, {1, 15, 63}),
      entry(0x05, 1008, 1008, {0, 33, 1}, {2, 15, 63}),  // start off
  };
  const std::array<PartitionEntry, 1> second = {
      entry(0x07, 63, 945, {2, 1, 2}, {2, 15, 63}),  // start off
  };
  const std::vector<SectorRecordBytes> tables = {
      record(kKindMbr, {0, 0, 1}, 0, tableSector(mbr)),
      record(kKindExtendedTable, {1, 0, 1}, 1008, tableSector(first)),
      record(kKindExtendedTable, {2, 0, 1}, 2016, tableSector(second)),
  };

  const std::vector<DisagreeingEntry> found = disagreeingEntries(tables, k16Heads);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_TRUE(found[0].inMbr);
  EXPECT_EQ(found[0].number, 4);
  EXPECT_TRUE(found[0].startAgrees);
  EXPECT_FALSE(found[0].endAgrees);
  EXPECT_EQ(found[0].lastLba, 7055u);

  EXPECT_FALSE(found[1].inMbr);
  EXPECT_EQ(found[1].tableLba, 1008u);
  EXPECT_EQ(found[1].number, 2);
  EXPECT_EQ(found[1].firstLba, 2016u) << "the link from the extended partition's start";
  EXPECT_FALSE(found[1].startAgrees);
  EXPECT_TRUE(found[1].endAgrees);

  EXPECT_EQ(found[2].tableLba, 2016u);
  EXPECT_EQ(found[2].number, 1);
  EXPECT_EQ(found[2].firstLba, 2079u) << "the partition from its own table";
  EXPECT_FALSE(found[2].startAgrees);
}

TEST(ChsAgreement, ATableWhoseEntriesAllAgreeNamesNothing) {
  const std::array<PartitionEntry, 2> mbr = {
      entry(0x06, 63, 945, {0, 1, 1}, {0, 15, 63}),
      entry(0x83, 1008, 0, {1, 0, 1}, {0, 0, 0}),  // no size: no end to check
  };
  const std::vector<SectorRecordBytes> tables = {record(kKindMbr, {0, 0, 1}, 0, tableSector(mbr))};
  EXPECT_TRUE(disagreeingEntries(tables, k16Heads).empty());
  // Under 255 heads the first partition still agrees, the second does not.
  const std::vector<DisagreeingEntry> found = disagreeingEntries(tables, ChsGeometry{255, 63});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].number, 2);
}

}  // namespace
}  // namespace kavrex::tool

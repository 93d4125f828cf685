// The retrace of the scan's walk over the records it left: which linked
// tables are missing from the list, and where a chain loops.

#include "tool/records/table_chains.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"

namespace kavrex::tool {
namespace {

constexpr std::size_t kLimit = 26;

// A link entry: the target's LBA as the table stores it (absolute in the
// MBR, relative to the extended partition in an extended table).
struct Link {
  std::size_t entry;
  std::uint32_t storedLba;
};

// C/H/S follow the LBA on a made-up geometry, so that different tables have
// different addresses.
Chs chsOf(std::uint32_t lba) {
  return Chs{.cylinder = static_cast<std::uint16_t>(lba / 1008),
             .head = static_cast<std::uint8_t>(lba % 1008 / 63),
             .sector = static_cast<std::uint8_t>(lba % 63 + 1)};
}

SectorRecordBytes table(std::uint8_t kind, std::uint32_t lba, std::vector<Link> links,
                        std::uint32_t extendedLba) {
  SectorRecordBytes record{};
  SectorRecordHeader header;
  header.kind = kind;
  header.chs = kind == kKindMbr ? Chs{.cylinder = 0, .head = 0, .sector = 1} : chsOf(lba);
  header.lba = lba;
  storeRecordHeader(record, header);
  auto sector = recordData(std::span<std::uint8_t>(record));
  // A logical partition in entry 1, as a real table has it.
  PartitionEntry logical;
  logical.type = 0x83;
  logical.startLba = 63;
  logical.sizeSectors = 100;
  if (kind != kKindMbr) storePartitionEntry(sector, 0, logical);
  for (const Link& link : links) {
    const std::uint32_t absolute = kind == kKindMbr ? link.storedLba : link.storedLba + extendedLba;
    PartitionEntry entry;
    entry.type = kPartitionTypeExtended;
    entry.start = chsOf(absolute);
    entry.startLba = link.storedLba;
    entry.sizeSectors = 1000;
    storePartitionEntry(sector, link.entry, entry);
  }
  return record;
}

SectorRecordBytes mbr(std::vector<Link> links) { return table(kKindMbr, 0, std::move(links), 0); }
// An extended table at `lba` of the extended partition at `extendedLba`.
SectorRecordBytes ebr(std::uint32_t lba, std::uint32_t extendedLba, std::vector<Link> links = {}) {
  return table(kKindExtendedTable, lba, std::move(links), extendedLba);
}

// The MBR's sector, read again through a link to LBA 0.
SectorRecordBytes mbrReadAsExtendedTable(SectorRecordBytes record) {
  record[kRecordKindOffset] = kKindExtendedTable;
  return record;
}

// The scan's list of a chain that loops: `first` once, then `cycle` over
// and over until the list holds kLimit records.
std::vector<SectorRecordBytes> looping(std::vector<SectorRecordBytes> first,
                                       const std::vector<SectorRecordBytes>& cycle) {
  for (std::size_t i = 0; first.size() < kLimit; ++i) first.push_back(cycle[i % cycle.size()]);
  return first;
}

struct Case {
  std::string name;
  std::vector<SectorRecordBytes> records;
  std::vector<std::uint32_t> unreadLbas;
  std::optional<std::pair<std::uint32_t, std::size_t>> loop;  // target LBA, first repeat
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class TableChainsTest : public ::testing::TestWithParam<Case> {};

TEST_P(TableChainsTest, FindsWhatTheListLeavesOut) {
  const Case& c = GetParam();
  const TableChains chains = traceTableChains(c.records, kLimit);
  std::vector<std::uint32_t> unread;
  for (const TableAddress& address : chains.unread) {
    EXPECT_EQ(address.chs, chsOf(address.lba));
    unread.push_back(address.lba);
  }
  EXPECT_EQ(unread, c.unreadLbas);
  ASSERT_EQ(chains.loop.has_value(), c.loop.has_value());
  if (c.loop) {
    EXPECT_EQ(chains.loop->target.lba, c.loop->first);
    EXPECT_EQ(chains.loop->firstRepeat, c.loop->second);
    EXPECT_EQ(chains.distinctTables(c.records.size()), c.loop->second);
  } else {
    EXPECT_EQ(chains.distinctTables(c.records.size()), c.records.size());
  }
}

// Extended partition A at 1000 with tables at 1000 and 2000; B at 5000.
INSTANTIATE_TEST_SUITE_P(
    Chains, TableChainsTest,
    ::testing::Values(
        Case{"whole chain", {mbr({{1, 1000}}), ebr(1000, 1000, {{1, 1000}}), ebr(2000, 1000)}, {}, {}},
        // The scan reuses the slot of a table it cannot read: the second
        // chain's table comes next, and the walk finds both gaps.
        Case{"unread tables of two chains",
             {mbr({{1, 1000}, {3, 5000}}), ebr(1000, 1000, {{1, 1000}}), ebr(5000, 5000, {{1, 1000}})},
             {2000, 6000},
             {}},
        Case{"first table unread", {mbr({{1, 1000}})}, {1000}, {}},
        Case{"table links to itself",
             looping({mbr({{1, 1000}}), ebr(1000, 1000, {{1, 0}})}, {ebr(1000, 1000, {{1, 0}})}),
             {},
             std::pair<std::uint32_t, std::size_t>{1000, 2}},
        Case{"last table links back to the first",
             looping({mbr({{1, 1000}}), ebr(1000, 1000, {{1, 1000}}), ebr(2000, 1000, {{1, 0}})},
                     {ebr(1000, 1000, {{1, 1000}}), ebr(2000, 1000, {{1, 0}})}),
             {},
             std::pair<std::uint32_t, std::size_t>{1000, 3}},
        Case{"MBR entry links to the MBR",
             looping({mbr({{1, 0}})}, {mbrReadAsExtendedTable(mbr({{1, 0}}))}), {},
             std::pair<std::uint32_t, std::size_t>{0, 1}},
        // Two MBR entries to one extended partition: the chain is read
        // twice, which is no loop.
        Case{"two entries share a chain",
             {mbr({{1, 1000}, {2, 1000}}), ebr(1000, 1000), ebr(1000, 1000)}, {}, {}},
        // The slot limit refused the 27th table: no read failure.
        Case{"chain beyond the slot limit",
             [] {
               std::vector<SectorRecordBytes> records = {mbr({{1, 1000}})};
               for (std::uint32_t i = 0; records.size() < kLimit; ++i) {
                 records.push_back(ebr(1000 + i * 100, 1000, {{1, (i + 1) * 100}}));
               }
               return records;
             }(),
             {},
             {}}),
    [](const ::testing::TestParamInfo<Case>& tested) {
      std::string name = tested.param.name;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace kavrex::tool

// The kind byte of a slot as the boot code reads it and as the tool reads
// it: for every kind, eachListedEntry lists a slot as the tool's
// isPartitionTableKind and isExtendedTableKind classify it (not a table:
// the list ends; an MBR: its four entries under a new disk; an extended
// table: its entries that are neither empty nor a link).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"
#include "tests/boot/ipl_test_machine.hpp"

namespace kavrex::test {
namespace {

// In the zero area behind the near-call harness: a routine that appends CX
// (disk number, entry number) to a list, and the list's write pointer.
constexpr std::uint16_t kRecorder = 0x0520;
constexpr std::uint16_t kRecorderNext = 0x05F0;
constexpr std::uint16_t kRecorded = 0x0580;

const std::vector<std::uint8_t> kRecorderCode = {
    0x53,                          // push bx
    0x8B, 0x1E, 0xF0, 0x05,        // mov bx, [kRecorderNext]
    0x89, 0x0F,                    // mov [bx], cx
    0x83, 0x06, 0xF0, 0x05, 0x02,  // add word [kRecorderNext], 2
    0x5B,                          // pop bx
    0xF8,                          // clc: go on with the walk
    0xC3,                          // ret
};

struct Listed {
  std::uint8_t disk;
  std::uint8_t entry;
  friend bool operator==(const Listed&, const Listed&) = default;
};

// One slot of `kind` whose table holds a partition, an empty entry, a link
// and a partition, then the end of the list.
std::vector<Listed> listedFor(std::uint8_t kind) {
  IplTestMachine machine({});
  SectorRecordBytes slot{};
  storeRecordHeader(slot, SectorRecordHeader{.kind = kind, .chs = Chs{0, 0, 1}, .drive = 0x80});
  const auto sector = recordData(std::span<std::uint8_t>(slot));
  const std::uint8_t types[] = {0x06, kPartitionTypeEmpty, kPartitionTypeExtended, 0x83};
  for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
    PartitionEntry entry;
    entry.type = types[i];
    entry.sizeSectors = 100;
    storePartitionEntry(sector, i, entry);
  }
  machine.setBytes(slotAddress(0), slot);
  machine.setBytes(slotAddress(1), std::vector<std::uint8_t>(kSectorRecordBytes, 0));
  machine.setBytes(kRecorder, kRecorderCode);
  machine.setWord(kRecorderNext, kRecorded);

  platform::Registers in = patternedRegisters();
  in.bp = kRecorder;
  const platform::RunResult result = machine.callRoutine("eachListedEntry", in);
  EXPECT_EQ(result.reason, platform::StopReason::returned) << result.error;
  std::vector<Listed> listed;
  for (std::uint16_t at = kRecorded; at < machine.wordAt(kRecorderNext); at += 2) {
    listed.push_back(Listed{machine.byteAt(static_cast<std::uint16_t>(at + 1)), machine.byteAt(at)});
  }
  return listed;
}

TEST(SlotKind, TheBootCodeListsASlotAsTheToolClassifiesItsKind) {
  for (const int kindValue : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x40, 0x60, 0x83, 0x85}) {
    const auto kind = static_cast<std::uint8_t>(kindValue);
    SCOPED_TRACE(testing::Message() << "kind " << std::hex << int{kind});
    std::vector<Listed> expected;
    if (isPartitionTableKind(kind) && isExtendedTableKind(kind)) {
      expected = {{0, 1}, {0, 2}};
    } else if (isPartitionTableKind(kind)) {
      expected = {{1, 1}, {1, 2}, {1, 3}, {1, 4}};
    }
    EXPECT_EQ(listedFor(kind), expected);
  }
}

}  // namespace
}  // namespace kavrex::test

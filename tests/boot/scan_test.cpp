// The V2 block's partition scan on fixture images: the slot list that
// scanAllDrives (at boot, limit F000h) and scanDriveEntry (in the tool, the
// same limit) build, the order of the walk, the base of each chain, dropped
// tables, the limits, looping chains, and that the scan only reads.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/bios_disk_calls.hpp"
#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"
#include "common/v2_layout.hpp"
#include "tests/boot/ipl_test_machine.hpp"
#include "tests/support/listed_slot.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

using platform::DriveSpec;
using platform::Registers;

// 65536 sectors leave room for both extended partitions: the first takes LBA 4032 to 20159, the
// second 20160 to 36287.
constexpr std::uint64_t kDiskSectors = 65536;
constexpr std::uint32_t kExtendedStart = 4032;
constexpr std::uint32_t kExtendedSectors = 16128;
constexpr std::uint32_t kSecondExtendedStart = kExtendedStart + kExtendedSectors;
// One more than the 100 tables a full list can hold, so that listOf also looks at the place behind
// the last slot. If the end marker is missing there, the list comes out with 101 entries and the
// comparison fails.
constexpr std::size_t kMaxListed = 101;
constexpr std::uint32_t kFirstPrimarySectors = 1953;  // up to LBA 2015
// The long chains of the limit tests: one-sector logical drives.
constexpr std::uint64_t kSmallDiskSectors = 4096;
// Starts right behind the first primary partition (63 + 1953 = 2016) and ends at LBA 4015, inside
// the 4096-sector disk. Drives of one sector, each one sector behind its table, keep even a chain
// of 100 tables well within 2000 sectors.
constexpr ExtendedSpec kSmallExtended{2016, 2000};

// Walks the slots up to the first end marker and keeps of each just the kind, the drive and the
// LBA. What lies behind the marker is not looked at, so old data there cannot change a comparison.
std::vector<Listed> listOf(IplTestMachine& machine) {
  std::vector<Listed> listed;
  for (std::size_t k = 0; k < kMaxListed; ++k) {
    const SectorRecordHeader header = machine.slotHeader(k);
    if (header.kind == kKindEnd) break;
    listed.push_back({header.kind, header.drive, header.lba});
  }
  return listed;
}

// Builds the list a scan of one drive should leave: the MBR at LBA 0, then the extended tables in
// the order given. The lists are compared in order, so the LBAs must be passed in the order of the
// walk.
std::vector<Listed> tablesAt(std::uint8_t drive, const std::vector<std::uint64_t>& ebrLbas) {
  std::vector<Listed> listed = {{kKindMbr, drive, 0}};
  for (const std::uint64_t lba : ebrLbas) {
    listed.push_back({kKindExtendedTable, drive, static_cast<std::uint32_t>(lba)});
  }
  return listed;
}

// Takes the sector of each table that describes a logical drive, not the start of the drive
// itself, since the slots hold tables.
std::vector<std::uint64_t> tableLbas(const std::vector<LogicalPlacement>& placements) {
  std::vector<std::uint64_t> lbas;
  for (const LogicalPlacement& placement : placements) lbas.push_back(placement.tableLba);
  return lbas;
}

// The first list is taken by value and extended, so the caller's own list stays as it was. The
// order of the arguments is the expected order of the walk.
template <typename T>
std::vector<T> joined(std::vector<T> first, const std::vector<T>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// `count` logical drives of `sectors` each, one track behind their table.
std::vector<LogicalSpec> logicals(std::size_t count, std::uint8_t type = 0x06, std::uint32_t sectors = 2000) {
  return std::vector<LogicalSpec>(count, LogicalSpec{type, sectors});
}

constexpr ExtendedSpec kFirstExtended{kExtendedStart, kExtendedSectors};
constexpr ExtendedSpec kSecondExtended{kSecondExtendedStart, kExtendedSectors};

// `count` logical drives of one sector each, one sector behind their table.
std::vector<LogicalSpec> smallLogicals(std::size_t count) {
  return std::vector<LogicalSpec>(count, LogicalSpec{0x06, 1, 1, false});
}

class Scan : public ::testing::Test {
 protected:
  // The images are held through pointers, so a reference returned earlier stays valid when a
  // second disk makes the vector grow. Entry 1 of the table is used here, which leaves entries 2
  // to 4 to the tests. All images of a test share one directory, so their names must differ.
  DiskImage& newDisk(const std::string& name, std::uint64_t sectors = kDiskSectors) {
    images_.push_back(std::make_unique<DiskImage>(dir_ / name, sectors));
    DiskImage& image = *images_.back();
    image.setPrimary(0, {0x06, 63, kFirstPrimarySectors, true});
    return image;
  }

  static void markTables(DiskImage& image, const std::vector<std::uint64_t>& lbas) {
    markSector(image, 0);
    for (const std::uint64_t lba : lbas) markSector(image, lba);
  }

  // scanAllDrives under the boot limit; true when something was found.
  static bool scanAll(IplTestMachine& machine) {
    // The limit has to be set before the call, because the scan checks it before it fills a slot.
    machine.bootLimits();
    Registers in;
    in.ax = 0x1234;
    in.bx = 0x5678;
    in.cx = 0x9ABC;
    in.dx = 0xDEF0;
    in.si = 0x1357;
    in.di = 0x2468;
    const platform::RunResult result = machine.callRoutine("scanAllDrives", in);
    // The routine answers in the carry flag: clear when at least one table was listed, set when
    // the list is empty.
    return (result.registers.flags & platform::kCarryFlag) == 0;
  }

  // Table reads by either path ("always", the carried value, reads by LBA).
  static std::size_t tableReads(IplTestMachine& machine) {
    return machine.diskCalls(kDiskRead) + machine.diskCalls(kDiskExtendedRead);
  }

  // Both write functions are counted, the one by C/H/S and the extended one, as a write by either
  // path would change the disk.
  static void expectOnlyReads(IplTestMachine& machine) {
    EXPECT_EQ(machine.diskCalls(kDiskWrite), 0u);
    EXPECT_EQ(machine.diskCalls(kDiskExtendedWrite), 0u);
  }

  // Each listed slot's sector image is the sector it names.
  static void expectSectorsOf(IplTestMachine& machine, const std::vector<const DiskImage*>& disks) {
    // The drive number less 80h is the index into `disks`, so the images must be passed in drive
    // order; a listed drive without an image makes at() throw. An empty list passes with nothing
    // compared, so the callers compare listOf as well.
    const std::vector<Listed> listed = listOf(machine);
    for (std::size_t k = 0; k < listed.size(); ++k) {
      const DiskImage& disk = *disks.at(listed[k].drive - 0x80);
      const std::vector<std::uint8_t> slot = machine.slot(k);
      const std::vector<std::uint8_t> sector = disk.readSector(listed[k].lba);
      EXPECT_TRUE(std::equal(sector.begin(), sector.end(), slot.begin() + kRecordDataOffset)) << "slot " << k;
    }
  }

  // Declared before the images so that it is destroyed after them: the directory outlives the
  // files in it.
  TempDir dir_;
  std::vector<std::unique_ptr<DiskImage>> images_;
};

TEST_F(Scan, ADiskWithoutExtendedPartitionsGivesItsMbrAndTheEndMarker) {
  DiskImage& disk = newDisk("one.img");
  disk.setPrimary(1, {0x07, kExtendedStart, 8000, false});
  IplTestMachine machine({specOf(disk)});
  EXPECT_TRUE(scanAll(machine));
  EXPECT_EQ(listOf(machine), tablesAt(0x80, {}));
  const std::vector<std::uint8_t> slot = machine.slot(0);
  const std::vector<std::uint8_t> header(slot.begin(), slot.begin() + 5);
  // The header has the layout of a partition entry: the kind in place of the active mark, then
  // head 0, sector 1, cylinder 0, which is LBA 0, and the drive in place of the type.
  EXPECT_EQ(header, (std::vector<std::uint8_t>{0x03, 0x00, 0x01, 0x00, 0x80}));
  EXPECT_EQ(machine.byteAt(slotAddress(1)), kKindEnd);
  expectSectorsOf(machine, {&disk});
  EXPECT_EQ(machine.byteAt(v2::SlotOverflow), 0);
  expectOnlyReads(machine);
}

TEST_F(Scan, NoReadableHardDiskGivesAnEmptyList) {
  {
    IplTestMachine machine({});
    // A value that is not the end marker is put there first, so the check below passes only if the
    // scan itself writes the marker when it finds no drive.
    machine.setByte(v2::SlotList, 0x55);
    EXPECT_FALSE(scanAll(machine));
    EXPECT_EQ(machine.byteAt(v2::SlotList), kKindEnd);
  }
  DiskImage& disk = newDisk("unreadable.img");
  DriveSpec setup = specOf(disk);
  // The drive exists but its MBR cannot be read. The scan stops at the first drive whose MBR
  // fails, so one read is counted and drive 81h is not tried.
  setup.faults.push_back({platform::FaultKind::readSector, 0});
  IplTestMachine machine({setup});
  EXPECT_FALSE(scanAll(machine));
  EXPECT_EQ(machine.byteAt(v2::SlotList), kKindEnd);
  EXPECT_EQ(tableReads(machine), 1u) << "drive 81h, absent, is never asked";
}

TEST_F(Scan, EachMbrLinkIsWalkedWholeBeforeTheNextWithItselfAsBase) {
  DiskImage& disk = newDisk("two-chains.img");
  // Three tables are needed: the first sits at the base itself, so the link it holds gives the
  // same LBA under either reading. The link in the second table is the first that differs.
  const auto second = disk.setExtended(1, kFirstExtended, logicals(3));
  const auto fourth = disk.setExtended(3, kSecondExtended, logicals(3, 0x07));
  IplTestMachine machine({specOf(disk)});
  EXPECT_TRUE(scanAll(machine));
  // The third table of each chain tells the bases apart: its link plus the
  // MBR entry's LBA, not plus the LBA of the table that holds the link.
  EXPECT_EQ(listOf(machine), tablesAt(0x80, joined(tableLbas(second), tableLbas(fourth))));
  expectSectorsOf(machine, {&disk});
  expectOnlyReads(machine);
}

TEST_F(Scan, AnExtendedTableSlotHoldsItsLinkEntryWithKindDriveAndAbsoluteLba) {
  DiskImage& disk = newDisk("header.img");
  const auto placed = disk.setExtended(1, kFirstExtended, logicals(2));
  IplTestMachine machine({specOf(disk)});
  EXPECT_TRUE(scanAll(machine));
  ASSERT_EQ(listOf(machine).size(), 3u);
  const std::vector<std::uint8_t> mbr = disk.readSector(0);
  const std::vector<std::uint8_t> firstEbr = disk.readSector(placed[0].tableLba);
  // The index counts from 0, so index 1 is the second entry, at 1BEh + 16 = 1CEh of the sector.
  const auto entryBytes = [](const std::vector<std::uint8_t>& sector, std::size_t index) {
    const std::size_t offset = kPartitionTableOffset + index * kPartitionEntryBytes;
    const auto at = sector.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::vector<std::uint8_t>(at, at + kPartitionEntryBytes);
  };
  std::vector<std::uint8_t> fromMbr = entryBytes(mbr, 1);
  fromMbr[0] = kKindExtendedTable;
  fromMbr[4] = 0x80;
  std::vector<std::uint8_t> fromEbr = entryBytes(firstEbr, 1);
  fromEbr[0] = kKindExtendedTable;
  fromEbr[4] = 0x80;
  // The link in an extended table is stored relative to the extended partition, so the slot must
  // hold the computed LBA instead. The MBR's entry above needs no such change, as its start is
  // absolute already. The C/H/S bytes and the size stay as the table has them.
  store32(fromEbr, 8, static_cast<std::uint32_t>(placed[1].tableLba));
  const std::vector<std::uint8_t> slot1 = machine.slot(1);
  const std::vector<std::uint8_t> slot2 = machine.slot(2);
  EXPECT_EQ(std::vector<std::uint8_t>(slot1.begin(), slot1.begin() + 16), fromMbr);
  EXPECT_EQ(std::vector<std::uint8_t>(slot2.begin(), slot2.begin() + 16), fromEbr);
}

// Tables written by hand: A at the extended start links from entry 1 to B
// and from entry 3 to C; C's link is its entry 4, to D.
TEST_F(Scan, EveryLinkOfAnExtendedTableIsFollowedWhateverItsEntry) {
  DiskImage& disk = newDisk("links.img");
  // The tables lie at LBA 4032, 6048, 8064 and 10080. The last argument of writeTableEntry is the
  // LBA the stored start counts from: the extended start for links, the table's own sector for
  // logical drives. The link from C to D is thus stored as 10080 - 4032 = 6048.
  const std::uint64_t a = kExtendedStart, b = a + 2016, c = b + 2016, d = c + 2016;
  writeTableEntry(disk, 0, 1, kPartitionTypeExtended, a, kExtendedSectors, 0);
  writeTableEntry(disk, a, 0, kPartitionTypeExtended, b, 2016, a);
  // A logical drive stands between A's two links, so a walk that stopped at the first entry that
  // is no link, or after the first link, would miss C and D.
  writeTableEntry(disk, a, 1, 0x06, a + 63, 1000, a);
  writeTableEntry(disk, a, 2, kPartitionTypeExtended, c, 2016, a);
  writeTableEntry(disk, b, 0, 0x06, b + 63, 1000, b);
  writeTableEntry(disk, c, 0, 0x06, c + 63, 1000, c);
  writeTableEntry(disk, c, 3, kPartitionTypeExtended, d, 2016, a);
  writeTableEntry(disk, d, 0, 0x07, d + 63, 1000, d);
  IplTestMachine machine({specOf(disk)});
  EXPECT_TRUE(scanAll(machine));
  EXPECT_EQ(listOf(machine), tablesAt(0x80, {a, b, c, d}));
  expectSectorsOf(machine, {&disk});
}

TEST_F(Scan, OnlyType05hIsFollowed) {
  DiskImage& disk = newDisk("types.img");
  // The 0Fh and 85h partitions hold complete chains too, so following either would add its tables
  // to the list and fail the comparison.
  disk.setExtended(1, {kExtendedStart, 8000, 0x0F}, smallLogicals(2));
  disk.setExtended(2, {kExtendedStart + 8000, 8000, 0x85}, smallLogicals(2));
  const auto walked = disk.setExtended(3, {kExtendedStart + 16000, 8000}, smallLogicals(2));
  IplTestMachine machine({specOf(disk)});
  EXPECT_TRUE(scanAll(machine));
  EXPECT_EQ(listOf(machine), tablesAt(0x80, tableLbas(walked)));
}

TEST_F(Scan, AnUnreadableTableDropsItsChainsRestButNotTheOtherChainOrTheNextDrive) {
  DiskImage& first = newDisk("first.img");
  const auto chainA = first.setExtended(1, kFirstExtended, logicals(3));
  const auto chainB = first.setExtended(2, kSecondExtended, logicals(2));
  DiskImage& second = newDisk("second.img");
  const auto chainC = second.setExtended(1, kFirstExtended, logicals(1));
  DriveSpec faulty = specOf(first);
  // The fault hits the second of chain A's three tables. The third is readable, but its LBA is
  // known only from the second, so it is lost as well.
  faulty.faults.push_back({platform::FaultKind::readSector, chainA[1].tableLba});
  IplTestMachine machine({faulty, specOf(second)});
  EXPECT_TRUE(scanAll(machine));
  const std::vector<Listed> expected =
      joined(tablesAt(0x80, {chainA[0].tableLba, chainB[0].tableLba, chainB[1].tableLba}),
             tablesAt(0x81, {chainC[0].tableLba}));
  EXPECT_EQ(listOf(machine), expected);
  expectSectorsOf(machine, {&first, &second});
  // Drive 80h takes five reads: its MBR, two tables of chain A, the second of which fails, and two
  // of chain B. Drive 81h takes two, and the failing try for the MBR of drive 82h, which ends the
  // scan, is the eighth.
  EXPECT_EQ(tableReads(machine), 8u) << "the dropped table's link is never read";
}

TEST_F(Scan, TwoDisksAreListedInDriveOrderEachWithItsDriveByte) {
  DiskImage& first = newDisk("a.img");
  const auto one = first.setExtended(1, kFirstExtended, smallLogicals(2));
  DiskImage& second = newDisk("b.img");
  const auto two = second.setExtended(3, kSecondExtended, smallLogicals(3));
  IplTestMachine machine({specOf(first), specOf(second)});
  EXPECT_TRUE(scanAll(machine));
  // The MBR of drive 81h follows straight behind the last table of drive 80h; an end marker
  // between the drives would cut the list short here.
  EXPECT_EQ(listOf(machine), joined(tablesAt(0x80, tableLbas(one)), tablesAt(0x81, tableLbas(two))));
  expectSectorsOf(machine, {&first, &second});
  expectOnlyReads(machine);
}

// `listed` and `overflow` are what the scan should leave for a disk with that many tables. The MBR
// counts as one, so the chain is built with one table fewer.
struct LimitCase {
  std::size_t tables;  // the MBR and its extended tables
  std::size_t listed;
  std::uint8_t overflow;
};

TEST_F(Scan, AtBootTheListHoldsAHundredTablesAndTheOverflowMarksTheRest) {
  constexpr std::uint16_t kPastRefusedHeader = 0xF030;
  // With exactly 100 tables the flag is set although none of this disk's tables is lost: the scan
  // goes on to drive 81h and finds no slot for its MBR.
  const std::vector<LimitCase> cases = {{99, 99, 0}, {100, 100, 1}, {101, 100, 1}};
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.tables) + " tables");
    DiskImage& disk = newDisk("boot-limit-" + std::to_string(c.tables) + ".img", kSmallDiskSectors);
    const auto placed = disk.setExtended(1, kSmallExtended, smallLogicals(c.tables - 1));
    IplTestMachine machine({specOf(disk)});
    // The pattern is laid down before the scan. The end marker may overwrite the start of the
    // refused slot, but a sector read into that slot would destroy these bytes.
    machine.pc().write(kIplSeg, kPastRefusedHeader, std::vector<std::uint8_t>(64, 0xCC));
    EXPECT_TRUE(scanAll(machine));
    std::vector<std::uint64_t> lbas = tableLbas(placed);
    // Cuts the expected chain to what fits beside the MBR: for 101 tables, 100 extended ones are
    // placed and 99 remain. For 99 tables the size does not change.
    lbas.resize(c.listed - 1);
    EXPECT_EQ(listOf(machine), tablesAt(0x80, lbas));
    EXPECT_EQ(machine.byteAt(slotAddress(c.listed)), kKindEnd);
    EXPECT_EQ(machine.byteAt(v2::SlotOverflow), c.overflow);
    EXPECT_EQ(machine.pc().read(kIplSeg, kPastRefusedHeader, 64), std::vector<std::uint8_t>(64, 0xCC))
        << "nothing written behind the refused slot's header";
    // Each listed table costs one presence test. With 99 tables there is one more, for the MBR of
    // drive 81h, which still has a slot, so 100 are counted; with 100 or 101 tables the next slot
    // is refused before the test, so the count is 100 again.
    EXPECT_EQ(machine.diskCalls(kDiskExtensionsCheck), c.listed + (c.overflow ? 0u : 1u))
        << "a refused slot asks the BIOS nothing";
  }
}

// One drive: exactly 100 tables fit without the overflow, as no next
// drive's MBR is probed.
TEST_F(Scan, InTheToolTheListHoldsAHundredTablesAsAtBoot) {
  const std::vector<LimitCase> cases = {{99, 99, 0}, {100, 100, 0}, {101, 100, 1}};
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.tables) + " tables");
    DiskImage& disk = newDisk("tool-limit-" + std::to_string(c.tables) + ".img", kSmallDiskSectors);
    const auto placed = disk.setExtended(1, kSmallExtended, smallLogicals(c.tables - 1));
    IplTestMachine machine({specOf(disk)});
    const std::vector<SectorRecordBytes> records = machine.segment().scanDrive(0x80).records;
    std::vector<std::uint64_t> lbas = tableLbas(placed);
    lbas.resize(c.listed - 1);
    EXPECT_EQ(listOf(machine), tablesAt(0x80, lbas));
    // The records handed to the tool must agree in number with the slots in the segment, so a cut
    // list reaches the tool as 100 records together with the overflow flag.
    EXPECT_EQ(records.size(), c.listed);
    EXPECT_EQ(machine.byteAt(v2::ScanOverflow), c.overflow);
    EXPECT_EQ(machine.byteAt(v2::SlotOverflow), c.overflow);
    EXPECT_EQ(machine.byteAt(v2::ScanDriveNo), 0x80) << "the MBR was read";
  }
}

// An extended table whose link names the chain's first table again.
TEST_F(Scan, AChainThatLoopsBackEndsAtTheLimitWithoutWriting) {
  DiskImage& disk = newDisk("loop.img");
  const auto placed = disk.setExtended(1, kFirstExtended, logicals(3));
  // Replaces the last table's link, so the walk goes round the three tables. The scan does not
  // remember which sectors it has read; the slot limit is what ends it.
  writeTableEntry(disk, placed[2].tableLba, 1, kPartitionTypeExtended, placed[0].tableLba, 2000,
                  kExtendedStart);
  {
    IplTestMachine machine({specOf(disk)});
    EXPECT_TRUE(scanAll(machine));
    EXPECT_EQ(listOf(machine).size(), 100u);
    // Slot 0 is the MBR, so slot k holds table (k - 1) % 3 of the loop. For slot 99 that is 98 % 3
    // = 2, the third table.
    EXPECT_EQ(machine.slotHeader(99).lba, placed[(99 - 1) % 3].tableLba);
    EXPECT_EQ(machine.byteAt(v2::SlotOverflow), 1);
    expectOnlyReads(machine);
  }
  IplTestMachine machine({specOf(disk)});
  EXPECT_EQ(machine.segment().scanDrive(0x80).records.size(), 100u);
  EXPECT_EQ(machine.byteAt(v2::ScanOverflow), 1);
  expectOnlyReads(machine);
}

TEST_F(Scan, EveryTableSectorHasItsOwnPresenceTest) {
  DiskImage& disk = newDisk("eleven.img");
  // Ten drives of the default 2000 sectors would need more than the 16128 of the partition, hence
  // the smaller size. With the MBR this makes eleven tables.
  disk.setExtended(1, kFirstExtended, logicals(10, 0x06, 1000));
  IplTestMachine machine({specOf(disk)});
  EXPECT_EQ(machine.segment().scanDrive(0x80).records.size(), 11u);
  EXPECT_EQ(machine.diskCalls(kDiskExtensionsCheck), 11u);
  const auto& calls = machine.pc().calls().all();
  // The log must consist of pairs, a presence test and then the read it belongs to. A repeated or
  // additional BIOS call would shift the pairs and show up here.
  for (std::size_t i = 0; i + 1 < calls.size(); i += 2) {
    EXPECT_EQ(calls[i].function(), kDiskExtensionsCheck) << "call " << i;
    EXPECT_EQ(calls[i + 1].function(), kDiskExtendedRead) << "call " << i + 1 << ": the tool's scan reads by LBA";
  }
}

TEST_F(Scan, ScanDriveAnswersTheLastSlotFilledOrFailure) {
  DiskImage& disk = newDisk("last.img");
  disk.setExtended(1, kFirstExtended, smallLogicals(2));
  IplTestMachine machine({specOf(disk)});
  machine.bootLimits();
  Registers in;
  // SI names the slot to fill first, here not the start of the list, and DL the drive. DH and DI
  // carry values that are no valid answer.
  in.si = slotAddress(4);
  in.dx = 0x1280;
  in.di = 0x4444;
  in.ax = 0x1111;
  platform::RunResult result = machine.callRoutine("scanDrive", in, {"di"});
  EXPECT_FALSE(result.registers.flags & platform::kCarryFlag);
  // The MBR goes to slot 4 and the two extended tables to slots 5 and 6; DI gives the address of
  // the last one filled, not of the free slot behind it.
  EXPECT_EQ(result.registers.di, slotAddress(6));
  EXPECT_EQ(machine.byteAt(slotAddress(0)), kKindEnd) << "nothing before the slot it was given";

  in.dx = 0x1281;  // no such drive
  result = machine.callRoutine("scanDrive", in, {});
  EXPECT_TRUE(result.registers.flags & platform::kCarryFlag);
  // The header is filled in before the read, so after a failure the slot still looks like the MBR
  // of drive 81h. A caller must go by the carry flag, not by the kind byte in the slot.
  const SectorRecordHeader header = machine.slotHeader(4);
  EXPECT_EQ(header.kind, kKindMbr);
  EXPECT_EQ(header.chs, (Chs{0, 0, 1}));
  EXPECT_EQ(header.drive, 0x81);
  EXPECT_EQ(header.lba, 0u);
}

}  // namespace
}  // namespace kavrex::test

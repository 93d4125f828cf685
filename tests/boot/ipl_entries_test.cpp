// The scan and sector entries of the V2 segment, called from the tool's
// side (tool::IplSegment) as the commands call them: which drive is
// scanned, the failure and overflow marks, the settings the scan entry
// makes, the access path of a record, what the entries keep, and the tool's
// fresh copy of the segment.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/bios_disk_calls.hpp"
#include "common/bytes.hpp"
#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"
#include "common/v2_layout.hpp"
#include "ipl2/ipl2_image.hpp"
#include "tests/boot/ipl_test_machine.hpp"
#include "tests/boot/v2_symbol_map.hpp"
#include "tests/support/temp_dir.hpp"
#include "tool/ipl/ipl_segment.hpp"
#include "tool/run/context.hpp"

namespace kavrex::test {
namespace {

using platform::DriveSpec;

// The layout has to fit here: the first primary partition covers sectors 63 to 2015, and the
// extended one runs from 4032 to 20159, so neither overlaps the other or the end of the disk.
constexpr std::uint64_t kDiskSectors = 65536;
constexpr std::uint32_t kExtendedStart = 4032;
constexpr std::uint32_t kExtendedSectors = 16128;

// Only the header is filled and the data stays zero. The drive is fixed at 80h, the first disk of
// whatever machine the record is used with.
SectorRecordBytes recordNaming(const Chs& chs, std::uint32_t lba, std::uint8_t kind = kKindOther) {
  SectorRecordBytes record{};
  SectorRecordHeader header;
  header.kind = kind;
  header.chs = chs;
  header.drive = 0x80;
  header.lba = lba;
  storeRecordHeader(record, header);
  return record;
}

// The two disks differ in the number of logical drives, four against two, and in the slot of the
// extended partition, so records from the wrong disk show up in the count as well as in the drive
// byte. The placements kept here give the sector of each table, which the scans must list in the
// same order.
class IplEntries : public ::testing::Test {
 protected:
  IplEntries() : first_(dir_ / "first.img", kDiskSectors), second_(dir_ / "second.img", kDiskSectors) {
    first_.setPrimary(0, {0x06, 63, 1953, true});
    const ExtendedSpec extended{kExtendedStart, kExtendedSectors};
    firstTables_ = first_.setExtended(1, extended, std::vector<LogicalSpec>(4, {0x06, 1000}));
    second_.setPrimary(0, {0x0B, 63, 1953, false});
    secondTables_ = second_.setExtended(2, extended, std::vector<LogicalSpec>(2, {0x07, 1000}));
  }

  TempDir dir_;
  DiskImage first_;
  DiskImage second_;
  std::vector<LogicalPlacement> firstTables_;
  std::vector<LogicalPlacement> secondTables_;
};

TEST_F(IplEntries, TheScanEntryScansTheNamedHardDiskOnly) {
  // A hard disk may be named with or without bit 7: 01h selects the same disk as 81h. The records
  // carry 81h in both cases, while ScanDriveNo keeps the number as it was passed.
  for (const std::uint8_t named : {std::uint8_t{0x81}, std::uint8_t{0x01}}) {
    SCOPED_TRACE(named);
    IplTestMachine machine({specOf(first_), specOf(second_)});
    const std::vector<SectorRecordBytes> records = machine.segment().scanDrive(named).records;
    ASSERT_EQ(records.size(), 1 + secondTables_.size());
    EXPECT_EQ(recordKind(records[0]), kKindMbr);
    for (std::size_t k = 0; k < records.size(); ++k) {
      EXPECT_EQ(recordDrive(records[k]), 0x81) << "record " << k;
      // Record 0 is the MBR, so record k belongs to table k - 1 of the chain.
      const std::uint64_t lba = k == 0 ? 0 : secondTables_[k - 1].tableLba;
      EXPECT_EQ(recordLba(records[k]), lba);
      const std::vector<std::uint8_t> sector = second_.readSector(lba);
      EXPECT_TRUE(std::equal(sector.begin(), sector.end(), records[k].begin() + kRecordDataOffset));
    }
    EXPECT_EQ(machine.byteAt(v2::ScanDriveNo), named);
    EXPECT_EQ(machine.byteAt(v2::ScanOverflow), 0);
  }
}

TEST_F(IplEntries, AScanWhoseMbrCannotBeReadMarksScanDriveNoAndLeavesTheHeader) {
  DriveSpec faulty = specOf(first_);
  faulty.faults.push_back({platform::FaultKind::readSector, 0});
  // Two ways to fail: 80h exists but its sector 0 has a read fault, and 82h does not exist, as the
  // machine has only 80h and 81h. Both must end alike.
  for (const std::uint8_t drive : {std::uint8_t{0x80}, std::uint8_t{0x82}}) {
    SCOPED_TRACE(drive);
    IplTestMachine machine({faulty, specOf(second_)});
    const std::vector<SectorRecordBytes> records = machine.segment().scanDrive(drive).records;
    // FFh in place of the drive number is the failure mark. The record count cannot serve for
    // that, because the header written before the read is still returned as one record.
    EXPECT_EQ(machine.byteAt(v2::ScanDriveNo), 0xFF);
    ASSERT_EQ(records.size(), 1u) << "the header the scan wrote stays in the first slot";
    const SectorRecordHeader header = loadRecordHeader(records[0]);
    EXPECT_EQ(header.kind, kKindMbr);
    EXPECT_EQ(header.chs, (Chs{0, 0, 1}));
    EXPECT_EQ(header.drive, drive);
    EXPECT_EQ(header.lba, 0u);
    const std::span<const std::uint8_t> data = recordData(std::span<const std::uint8_t>(records[0]));
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

TEST_F(IplEntries, TheScanEntryRunsUnderTheToolsSettings) {
  IplTestMachine machine({specOf(first_)});
  // Set beforehand so that the zero expected below proves that the scan entry clears it, not
  // merely that nothing had raised it.
  machine.setByte(v2::SlotOverflow, 1);
  machine.segment().scanDrive(0x80);
  EXPECT_EQ(machine.byteAt(v2::UnderDos), 1);
  EXPECT_EQ(machine.wordAt(v2::SlotLimit), 0xF000) << "the boot-time limit, 100 slots";
  EXPECT_EQ(machine.byteAt(v2::SlotOverflow), 0) << "cleared at the start";
  EXPECT_EQ(machine.byteAt(v2::ScanOverflow), 0);
}

// Tables whose C/H/S were written for 255 heads on a disk whose BIOS
// reports 16: the tool's entries read them by LBA where the drive has the
// extensions, and by the recorded C/H/S, which misses, where it has none.
// The option byte the entries ran with is put back as the image carries it.
TEST_F(IplEntries, TheToolsEntriesGoByLbaWhereTheDriveHasTheExtensions) {
  // With 255 heads, sector 34816, where the extended partition begins, is 2/42/41. A BIOS that
  // reports 16 heads has no head 42, so this address cannot lead it to the table.
  DiskImage linux(dir_ / "linux.img", kDiskSectors, ImageGeometry{255, 63});
  linux.setPrimary(0, {0x06, 2048, 30000, true});
  const std::vector<LogicalPlacement> tables =
      linux.setExtended(1, ExtendedSpec{34816, 30000}, std::vector<LogicalSpec>(3, {0x06, 4000}));
  // `carried` is the option byte in the segment before the entries run. Both values are tried with
  // the extensions present, since the path must not depend on it and the byte must come back
  // unchanged.
  struct Case {
    bool noExtensions;
    std::uint8_t carried;
  };
  for (const Case c : {Case{false, 0}, Case{false, 1}, Case{true, 0}}) {
    SCOPED_TRACE(testing::Message() << "no-ext " << c.noExtensions << " carried " << int{c.carried});
    DriveSpec drive = specOf(linux);
    drive.noExtensions = c.noExtensions;
    IplTestMachine machine({drive});
    machine.setByte(v2::int13Extension, c.carried);
    const std::vector<SectorRecordBytes> records = machine.segment().scanDrive(0x80).records;
    // The last table is read through the sector entry as well, so that both the scan and the
    // single read are tested on the same disk.
    const std::uint64_t lastTable = tables.back().tableLba;
    SectorRecordBytes record =
        recordNaming(linux.chsOf(lastTable), static_cast<std::uint32_t>(lastTable));
    const bool read = machine.segment().readSectorRecord(record).succeeded();
    const std::vector<std::uint8_t> onDisk = linux.readSector(lastTable);
    // Success alone proves nothing here: a wrong C/H/S may still name a readable sector. Only a
    // comparison with the disk shows that the table itself arrived.
    const bool readTheTable = read && std::equal(onDisk.begin(), onDisk.end(),
                                                 record.begin() + kRecordDataOffset);
    EXPECT_EQ(machine.byteAt(v2::int13Extension), c.carried);
    if (c.noExtensions) {
      // The MBR is 0/0/1 under every geometry and can still be found; what the scan loses is the
      // chain of tables behind it.
      EXPECT_LT(records.size(), 1 + tables.size()) << "the recorded C/H/S misses";
      EXPECT_FALSE(readTheTable);
      EXPECT_EQ(machine.diskCalls(kDiskExtendedRead), 0u);
      continue;
    }
    ASSERT_EQ(records.size(), 1 + tables.size());
    for (std::size_t k = 1; k < records.size(); ++k) {
      EXPECT_EQ(recordLba(records[k]), tables[k - 1].tableLba) << "record " << k;
    }
    EXPECT_EQ(machine.diskCalls(kDiskRead), 0u) << "not even the MBR by C/H/S";
    // With three logical drives this is five reads: the MBR and three tables for the scan, then
    // the last table again for the sector entry.
    EXPECT_EQ(machine.diskCalls(kDiskExtendedRead), 1 + tables.size() + 1);
    EXPECT_TRUE(readTheTable);
  }
}

TEST_F(IplEntries, ARecordAtCylinder1023OfADiskWithExtensionsIsReadByLba) {
  DiskImage big(dir_ / "big.img", 0x00FF0000 + 64);
  const std::uint32_t lba = 0x00FE0000;
  markSector(big, lba);
  IplTestMachine machine({specOf(big)});
  // 1023/254/63 is the usual filler for a sector that C/H/S cannot reach. Even with 255 heads and
  // 63 sectors it names only sector 16450559, while 00FE0000h is 16646144, so the mark is found by
  // LBA alone.
  SectorRecordBytes record = recordNaming(Chs{1023, 254, 63}, lba);
  ASSERT_TRUE(machine.segment().readSectorRecord(record));
  EXPECT_EQ(markOf(recordData(std::span<const std::uint8_t>(record))), lba);
  EXPECT_EQ(machine.diskCalls(kDiskExtendedRead), 1u);
  EXPECT_EQ(machine.diskCalls(kDiskRead), 0u);
  EXPECT_EQ(machine.wordAt(v2::ReadResult), 0);
}

TEST_F(IplEntries, TheSectorEntriesIgnoreTheKindAndLeaveTheScanSettings) {
  IplTestMachine machine({specOf(first_)});
  machine.setByte(v2::int13Extension, 1);
  machine.setWord(v2::SlotLimit, 0xF000);
  // The record is marked as the end of a list, yet it must be transferred like any other: the
  // sector entries take the address from the header and do not act on the kind.
  SectorRecordBytes record = recordNaming(Chs{0, 0, 1}, 0, kKindEnd);
  ASSERT_TRUE(machine.segment().readSectorRecord(record));
  EXPECT_EQ(record[kRecordDataOffset + kBootSignatureOffset], kBootSignatureLow);
  EXPECT_EQ(machine.diskCalls(kDiskExtendedRead), 1u) << "by LBA";

  // The record still holds the whole sector just read, so writing it back changes this one byte of
  // the MBR.
  record[kRecordDataOffset] = 0xEB;
  ASSERT_TRUE(machine.segment().writeSectorRecord(record));
  EXPECT_EQ(first_.readSector(0)[0], 0xEB);
  EXPECT_EQ(machine.wordAt(v2::WriteResult), 0);
  EXPECT_EQ(machine.byteAt(v2::int13Extension), 1);
  // The scan entry sets UnderDos to 1; the sector entries must leave it, the option byte and the
  // slot limit as they found them.
  EXPECT_EQ(machine.byteAt(v2::UnderDos), 0);
  EXPECT_EQ(machine.wordAt(v2::SlotLimit), 0xF000);
  EXPECT_EQ(machine.byteAt(v2::SlotOverflow), 0);
}

TEST_F(IplEntries, AFailedWriteIsReportedThroughWriteResult) {
  DriveSpec faulty = specOf(first_);
  faulty.faults.push_back({platform::FaultKind::writeSector, 5});
  IplTestMachine machine({faulty});
  // 0/0/6 and LBA 5 are the same sector, because sectors count from 1, so the write meets the
  // fault whichever address is used.
  SectorRecordBytes record = recordNaming(Chs{0, 0, 6}, 5);
  EXPECT_FALSE(machine.segment().writeSectorRecord(record));
  EXPECT_EQ(platform::highByte(machine.wordAt(v2::WriteResult)), 0x01);
  EXPECT_EQ(machine.diskCalls(kDiskExtendedWrite), 1u) << "no retry";
}

TEST_F(IplEntries, EntriesKeepTheCallersRegistersFlagsAndSegments) {
  IplTestMachine machine({specOf(first_)});
  // The entry is called directly here, not through scanDrive, so the drive number has to be placed
  // in its variable first.
  machine.setByte(v2::ScanDriveNo, 0x80);
  machine.callEntry(v2::scanDriveEntry);
  // Slot 0 holds the MBR, so the slot numbered with the count of tables holds the last one.
  // Finding it there shows that the chain was followed to its end.
  EXPECT_EQ(machine.slotHeader(firstTables_.size()).lba, firstTables_.back().tableLba)
      << "the scan ran with the direction flag set by the caller";
  // The scan has filled the list, so its first slot is set again to name sector 0. The write entry
  // then puts back the data that the read entry has just loaded, which leaves the MBR as it was.
  machine.pc().write(kIplSeg, v2::SlotList, recordNaming(Chs{0, 0, 1}, 0));
  machine.callEntry(v2::readSectorEntry);
  EXPECT_EQ(machine.wordAt(v2::ReadResult), 0);
  machine.callEntry(v2::writeSectorEntry);
  EXPECT_EQ(machine.wordAt(v2::WriteResult), 0);
  machine.callEntry(v2::updateChecksumEntry);
}

// The longer scan comes first on purpose: the first disk has more tables than the second, so its
// later records would still lie behind the new ones if the second list did not end where it
// should.
TEST_F(IplEntries, ASecondScanInOneRunListsOnlyItsOwnDrive) {
  IplTestMachine machine({specOf(first_), specOf(second_)});
  EXPECT_EQ(machine.segment().scanDrive(0x80).records.size(), 1 + firstTables_.size());
  // A sector read between the scans puts a record of yet another kind into the segment, which the
  // second scan must not list either.
  SectorRecordBytes record = recordNaming(Chs{0, 0, 1}, 0, kKindExtraMbrArea);
  ASSERT_TRUE(machine.segment().readSectorRecord(record));
  const std::vector<SectorRecordBytes> records = machine.segment().scanDrive(0x81).records;
  EXPECT_EQ(records.size(), 1 + secondTables_.size());
  for (const SectorRecordBytes& r : records) EXPECT_EQ(recordDrive(r), 0x81);
}

TEST_F(IplEntries, TheToolLoadsAFreshCopyWithItsSegmentInTheDescriptor) {
  IplTestMachine used({specOf(first_)});
  // Scanning on one machine changes that segment's variables. The second machine is made
  // afterwards, to show that it starts from the image and not from the used copy.
  used.segment().scanDrive(0x80);
  IplTestMachine fresh({specOf(first_)});
  std::vector<std::uint8_t> expected(images::ipl2Segment.begin(), images::ipl2Segment.end());
  // The descriptor word is the one place where a loaded copy differs from the image: it receives
  // the segment. Every other byte must be equal.
  store16(expected, v2::ImageDescriptor, kIplSeg);
  EXPECT_EQ(fresh.pc().read(kIplSeg, 0, expected.size()), expected);
  // The scan above set UnderDos in its own copy; a 1 here would mean that it had written into the
  // shared image.
  EXPECT_EQ(images::ipl2Segment[v2::UnderDos], 0) << "the carried image keeps what an install copies";
  EXPECT_EQ(load16(images::ipl2Segment, v2::SlotLimit), 0xF000);
}

TEST_F(IplEntries, TheRunsSegmentIsMadeOnFirstUseAndOnce) {
  platform::DriveMap drives(platform::DriveConfig{{specOf(first_)}, std::nullopt}, stderr);
  platform::BiosDisk disk(drives);
  tool::Context ctx(disk);
  EXPECT_EQ(ctx.iplSegment, nullptr);
  tool::IplSegment& segment = tool::runSegment(ctx);
  EXPECT_NE(ctx.iplSegment, nullptr);
  // The same address on the second call means that the segment is kept in the context and shared,
  // so settings made through one reference are seen through the next.
  EXPECT_EQ(&tool::runSegment(ctx), &segment);
  EXPECT_EQ(tool::runSegment(ctx).scanDrive(0x80).records.size(), 1 + firstTables_.size());
}

TEST_F(IplEntries, AnEntryThatDoesNotReturnIsReportedAndFails) {
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  platform::DriveMap drives(platform::DriveConfig{{specOf(first_)}, std::nullopt}, stderr);
  platform::BiosDisk disk(drives);
  tool::IplSegment segment(disk, err);
  // The jump goes back to itself, as FEh is a displacement of -2 from the end of a two-byte
  // instruction. The entry therefore never returns, and the budget set next is what ends the call.
  segment.pc().write(kIplSeg, v2::scanDriveEntry, std::vector<std::uint8_t>{0xEB, 0xFE});  // jmp $
  segment.pc().setInstructionBudget(10000);
  // No records at all, unlike a scan whose MBR cannot be read, which still returns one header.
  EXPECT_TRUE(segment.scanDrive(0x80).records.empty());
  // The message was written through this same stream. C requires repositioning between writing and
  // reading, and the line has to be read from the start.
  std::rewind(err);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
  EXPECT_NE(std::string(line).find("scanDriveEntry did not return"), std::string::npos) << line;
  std::fclose(err);
}

// The slot record as the boot code's constants give it (from the symbol
// map's constants) against the tool's record layout.
TEST(IplSlotRecord, TheBootCodesSlotLayoutIsTheToolsSectorRecord) {
  // The layout exists twice, once in the boot code's constants and once in the tool's headers, and
  // records are copied between the two byte for byte. A change on one side alone fails here under
  // the name of the constant.
  V2Symbols constants = loadV2MapConstants();
  const std::map<std::string, std::uint32_t> expected = {
      {"SLOT_KIND", kRecordKindOffset},
      {"SLOT_HEAD", kRecordChsOffset},
      {"SLOT_DRIVE", kRecordDriveOffset},
      {"SLOT_LBA", kRecordLbaOffset},
      {"SLOT_DATA", kRecordDataOffset},
      {"SLOT_BYTES", kSectorRecordBytes},
      {"SLOT_TABLE", kRecordDataOffset + kPartitionTableOffset},
      {"KIND_MBR", kKindMbr},
      {"KIND_EBR", kKindExtendedTable},
      {"KIND_CHANGED_BIT", kKindChangedBit},
      // The bits the boot code's kind tests read are the tool's.
      {"KIND_EXTENDED_BIT", kKindExtendedBit},
      {"KIND_TABLE_BITS", kKindPartitionTableMask},
      {"PARTITION_TYPE_OFFSET", kEntryTypeOffset},
      {"PARTITION_LBA_OFFSET", kEntryStartLbaOffset},
      {"PARTITION_TYPE_LINK", kPartitionTypeExtended},
      {"PARTITION_TABLE_ENTRIES", kPartitionEntryCount},
      {"BOOT_SLOT_COUNT", tool::kScanDriveSlots},
      {"DOS_SLOT_LIMIT", v2::SlotList + 26 * kSectorRecordBytes},  // the test mode's 26 slots
      {"BOOT_SLOT_LIMIT", load16(images::ipl2Segment, v2::SlotLimit)},  // the image's initial value
  };
  for (const auto& [name, value] : expected) {
    // Presence is checked before the lookup, so that a constant missing from the map is reported
    // as missing and not compared as some default value.
    ASSERT_TRUE(constants.count(name)) << name;
    EXPECT_EQ(constants[name], value) << name;
  }
}

}  // namespace
}  // namespace kavrex::test

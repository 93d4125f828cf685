// Booting a partition with the V2 block, on the in-process PC at the
// addresses of a boot: bootPartition and bootWithMessage (the absolute LBA,
// the read path, the drive-number patches, the signature test, the two
// failures and the boot-sector buffer they hand back), the NTFS name pass
// on real mkntfs volumes, and the information block.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/bios_disk_calls.hpp"
#include "common/boot_sector.hpp"
#include "common/bytes.hpp"
#include "common/option_sector.hpp"
#include "common/v2_layout.hpp"
#include "platform/pc/pc.hpp"
#include "tests/boot/ipl_test_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

using platform::Registers;
using platform::RunResult;
using platform::StopReason;

constexpr std::uint64_t kDiskSectors = 65536;  // 32 MiB, 16 heads x 63 sectors
constexpr std::uint32_t kCylinder = 16 * 63;
// Partitions start and end on cylinder boundaries. This one runs from sector 2016 up to 6048 (2016
// + 4032), so an extended partition placed at 8 cylinders, sector 8064, lies clear of it.
constexpr std::uint32_t kPartitionLba = 2 * kCylinder;
constexpr std::uint32_t kPartitionSectors = 4 * kCylinder;
constexpr std::uint16_t kStatusRow = 17;
// One pause of the boot code, in microseconds. The tests compare recorded waits with multiples of
// it, such as 2 * 1,048,576 after a disk error in the NTFS pass.
constexpr std::uint32_t kUnit_us = 1'048'576;

// Address of a partition entry inside a slot's copy of its table sector. Slots and entries both
// count from 0, and the sum is narrowed to 16 bits because the routines take it as an offset in
// segment 0.
std::uint16_t entryAddress(std::size_t slot, std::size_t entry) {
  return static_cast<std::uint16_t>(slotAddress(slot) + kRecordDataOffset + kPartitionTableOffset +
                                    entry * kPartitionEntryBytes);
}

// The routines under test take the slot in SI and the entry in DI. The other registers keep the
// test pattern, so a routine that relied on one of them would be working with an arbitrary value.
Registers slotAndEntry(std::size_t slot, std::size_t entry) {
  Registers in = patternedRegisters();
  in.si = slotAddress(slot);
  in.di = entryAddress(slot, entry);
  return in;
}

// Cuts the blanks that pad a screen row. For a row of blanks find_last_not_of returns npos, npos +
// 1 wraps to 0, and the result is the empty string.
std::string rowText(platform::Pc& pc, std::uint8_t row) {
  std::string text = pc.video().row(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A machine at boot addresses over disk images, whose slot list the real
// scan fills.
class V2Boot : public ::testing::Test {
 protected:
  // Fault list k belongs to disk k, and a disk beyond the end of the lists keeps what specOf gave
  // it. Each call replaces the machine, so a test may call this again to begin with fresh memory,
  // screen and call log. The scan itself reads disks, which is why tests that count disk calls
  // clear the log after this and before the routine.
  void start(const std::vector<const DiskImage*>& disks, std::vector<std::vector<platform::Fault>> faults = {}) {
    std::vector<platform::DriveSpec> drives;
    for (std::size_t k = 0; k < disks.size(); ++k) {
      drives.push_back(specOf(*disks[k]));
      if (k < faults.size()) drives.back().faults = faults[k];
    }
    machine_ = std::make_unique<IplTestMachine>(std::move(drives), IplPlace::bootAddresses);
    machine_->callRoutine("scanAllDrives", patternedRegisters());
  }

  IplTestMachine& machine() { return *machine_; }
  platform::Pc& pc() { return machine_->pc(); }

  // The boot sector as the partition's code finds it at 0000:7C00.
  std::vector<std::uint8_t> loadedSector() { return pc().read(0, v2::BootSector, kSectorBytes); }

  // Declared before machine_, so the machine is destroyed first and the directory with the images
  // outlives it.
  TempDir dir_;
  std::unique_ptr<IplTestMachine> machine_;
};

struct PatchCase {
  std::uint8_t type;
  std::size_t driveByte;      // the rule's byte, 0 for a type no rule names
  std::uint16_t option;       // the rule's option, 0 for none
};

// Runs 72 boots: six types, the option on or off, three stored drive bytes and two drives. A boot
// from drive 80h writes 80h over 80h, so the patch itself becomes visible only on the second disk,
// where a stored 80h must turn into 81h. The boots from the first disk show that nothing else
// changes.
TEST_F(V2Boot, EachPatchRuleChangesOnlyAStored80hOfItsOwnTypesInMemory) {
  DiskImage first(dir_ / "first.img", kDiskSectors);
  DiskImage second(dir_ / "second.img", kDiskSectors);
  // Both disks carry the same layout and no extended partition, so each fills one slot and the
  // disk index serves as the slot index too.
  for (DiskImage* disk : {&first, &second}) {
    disk->setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors});
  }
  start({&first, &second});
  const std::vector<PatchCase> rules = {
      {0x04, kBootSectorDosDriveOffset, v2::patchDos},     {0x06, kBootSectorDosDriveOffset, v2::patchDos},
      {0x07, kBootSectorDosDriveOffset, v2::patchNtfs},    {0x0B, kBootSectorFat32DriveOffset, v2::patchWin98},
      {0x0C, kBootSectorFat32DriveOffset, v2::patchWin98}, {0x83, 0, 0},
  };
  const std::vector<std::uint16_t> options = {v2::patchDos, v2::patchWin98, v2::patchNtfs};
  for (const PatchCase& rule : rules) {
    for (bool on : {true, false}) {
      for (const std::uint8_t stored : std::vector<std::uint8_t>{0x80, 0x00, 0x81}) {
        for (std::size_t disk : {0, 1}) {
          const auto drive = static_cast<std::uint8_t>(0x80 + disk);
          SCOPED_TRACE("type " + std::to_string(rule.type) + (on ? " on" : " off") + " stored " +
                       std::to_string(stored) + " drive " + std::to_string(drive));
          // "Off" switches the rule's own option off and every other one on:
          // no other rule may touch this type.
          for (std::uint16_t option : options) {
            // With the rule on, its own option gets 1 and the other two get 0; with it off the
            // values are reversed. Type 83h has option 0, which equals none of the three, so "on"
            // clears them all and "off" sets them all, and the sector must arrive unchanged both
            // times.
            machine().setByte(option, (option == rule.option) == on ? 1 : 0);
          }
          DiskImage& image = disk == 0 ? first : second;
          // The stored value is passed for both drive bytes, so a rule that patched the other
          // format's offset would show up in the comparison. The image is rewritten while the
          // machine is running, and the next boot reads the new sector.
          image.placeBootSector(kPartitionLba, fixturePbr(stored, stored));
          const std::vector<std::uint8_t> onDisk = image.readSector(kPartitionLba);
          // Changes the type in the slot's copy alone. The entry on disk stays 06h, so the outcome
          // follows the type in memory and no new scan is needed for each case.
          machine().setByte(entryAddress(disk, 0) + kEntryTypeOffset, rule.type);
          pc().clearCalls();

          const RunResult result = machine().startRoutine("bootPartition", slotAndEntry(disk, 0));

          ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
          EXPECT_EQ(platform::lowByte(result.registers.dx), drive);
          std::vector<std::uint8_t> expected = onDisk;
          // The one difference allowed between memory and disk. A stored 00h or 81h has to survive
          // even with the option on, because the patch applies to 80h only.
          if (on && rule.driveByte != 0 && stored == 0x80) expected[rule.driveByte] = drive;
          EXPECT_EQ(loadedSector(), expected);
          // Read again after the boot: the patch belongs to the loaded copy, and the sector on
          // disk must keep its stored drive byte.
          EXPECT_EQ(image.readSector(kPartitionLba), onDisk);
          EXPECT_EQ(machine().diskCalls(kDiskWrite) + machine().diskCalls(kDiskExtendedWrite), 0u) << "nothing written";
        }
      }
    }
  }
}

TEST_F(V2Boot, ALogicalPartitionStartsFromItsEbrsLbaPlusItsStartWithTheEntryAtDsSi) {
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  disk.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors});
  const std::vector<LogicalSpec> logicals = {{.type = 0x83, .sizeSectors = kCylinder},
                                             {.type = 0x06, .sizeSectors = kCylinder}};
  // Each logical partition has its own EBR, so the scan gives slot 0 to the MBR, slot 1 to the
  // first EBR and slot 2 to the second. The entry index passed below is 0, the first entry of that
  // EBR.
  const auto placed = disk.setExtended(1, {.startLba = 8 * kCylinder, .sizeSectors = 8 * kCylinder}, logicals);
  disk.placeBootSector(placed[1].startLba, fixturePbr(0x80, 0x80));
  start({&disk});
  machine().setByte(v2::int13Extension, kInt13ExtensionOver8G);  // the recorded C/H/S
  // Drops the reads made by the scan, so that the count of one below is the boot sector's read
  // alone.
  pc().clearCalls();

  // Slot 2 is the second EBR; its entry 1 is the partition.
  const RunResult result = machine().startRoutine("bootPartition", slotAndEntry(2, 0));

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  // The hidden-sectors field identifies which boot sector arrived. A hand-off alone would not,
  // since a wrong sector with a valid signature starts just as well.
  EXPECT_EQ(load32(loadedSector(), kBootSectorHiddenSectorsOffset), placed[1].startLba) << "the sector read";
  EXPECT_EQ(machine().diskCalls(kDiskRead), 1u) << "by CHS";
  // DS:SI: the EBR's entry in standard form, with its absolute start, where
  // a relocated MBR keeps its first entry.
  EXPECT_EQ(result.registers.ds, 0);
  EXPECT_EQ(result.registers.si, v2::PartitionTable);
  // The expected entry is built from the EBR on disk: the first 16 bytes of its table at 1BEh,
  // with the start at offset 8 replaced. On disk that start counts from the EBR; the code being
  // booted must receive the absolute LBA.
  const std::vector<std::uint8_t> ebr = disk.readSector(placed[1].tableLba);
  std::vector<std::uint8_t> expected(ebr.begin() + 0x1BE, ebr.begin() + 0x1CE);
  store32(expected, 8, static_cast<std::uint32_t>(placed[1].startLba));
  EXPECT_EQ(machine().bytesAt(v2::PartitionTable, 16), expected);
  EXPECT_EQ(expected[4], 0x06) << "the type at DS:SI + 4";
  EXPECT_EQ(pc().video().cursorShape(), 0x0607) << "the cursor shown";
  EXPECT_EQ(pc().video().text(), "") << "the screen cleared";
}

// A logical partition's absolute start is its EBR's LBA plus its own start,
// with the carry into the upper 16 bits: here the EBR lies below 64 Ki
// sectors and the partition above, so a start taken without the carry
// would be 64 Ki sectors short, inside another partition.
TEST_F(V2Boot, ALogicalPartitionAcrossA64KiSectorBoundaryStartsAtItsOwnLba) {
  // In hex the EBR is at 1F000h and the gap is 1000h. The low words add up to 10000h, so the low
  // half becomes 0 and the carry raises the high half from 1 to 2, giving 20000h = 131072.
  constexpr std::uint32_t kEbrLba = 126976;
  constexpr std::uint32_t kStart = 131072;
  DiskImage disk(dir_ / "disk.img", kStart + 2 * kCylinder);
  disk.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors});
  const std::vector<LogicalSpec> logicals = {{.type = 0x06, .sizeSectors = kCylinder, .gapSectors = kStart - kEbrLba}};
  const auto placed = disk.setExtended(1, {.startLba = kEbrLba, .sizeSectors = kStart - kEbrLba + kCylinder}, logicals);
  ASSERT_EQ(placed[0].startLba, kStart);
  disk.placeBootSector(kStart, fixturePbr(0x80, 0x80));
  // A decoy at 10000h, where a sum without the carry would land. It is bootable as well, so a
  // wrong start would still end in a hand-off and only the LBA checks below would tell.
  disk.placeBootSector(kStart - 0x10000, fixturePbr(0x00, 0x00));
  start({&disk});
  // Selects the extended read whatever the partition's position, so the LBA computed from the EBR
  // and the entry decides which sector is loaded.
  machine().setByte(v2::int13Extension, kInt13ExtensionAlways);

  const RunResult result = machine().startRoutine("bootPartition", slotAndEntry(1, 0));

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(load32(loadedSector(), kBootSectorHiddenSectorsOffset), kStart) << "the sector read";
  EXPECT_EQ(load32(machine().bytesAt(v2::PartitionTable, 16), 8), kStart) << "the start handed over";
}

TEST_F(V2Boot, APartitionBeyond8GbIsReadThroughTheExtensions) {
  // CHS addressing ends at 1024 * 255 * 63 = 16,450,560 sectors even with the largest translated
  // geometry. This start, 16,777,216, is beyond that, so no C/H/S value can name it.
  constexpr std::uint32_t kFarLba = 0x01000000;  // 8 GiB
  DiskImage disk(dir_ / "big.img", kFarLba + 2 * kCylinder);
  disk.setPrimary(0, {.type = 0x07, .startLba = kFarLba, .sizeSectors = kCylinder});
  disk.placeBootSector(kFarLba, fixturePbr(0x80, 0x80));
  start({&disk});
  // Offset 3 of an entry is the low byte of the start cylinder. Checking it first makes sure the
  // scan left the saturated value that the choice of read path is tested with.
  ASSERT_EQ(machine().byteAt(entryAddress(0, 0) + 3), 0xFF) << "recorded beyond CHS reach";
  pc().clearCalls();

  const RunResult result = machine().startRoutine("bootPartition", slotAndEntry(0, 0));

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(load32(loadedSector(), kBootSectorHiddenSectorsOffset), kFarLba);
  EXPECT_EQ(machine().diskCalls(kDiskExtendedRead), 1u);
  EXPECT_EQ(machine().diskCalls(kDiskRead), 0u);
}

// Entry 0 can be read but has no signature, and entry 1 has a read fault on its boot sector, so
// the entry passed selects the failure. Both routines show the same message; bootPartition returns
// at once, while bootWithMessage waits one unit after it.
TEST_F(V2Boot, FailuresShowTheirMessageAndReturnWithTheBufferHandedBack) {
  struct FailureCase {
    const char* routine;
    bool unreadable;  // else the sector lacks 55h AAh
    std::string message;
    std::vector<std::uint32_t> waits_us;
  };
  const std::vector<FailureCase> cases = {
      {"bootPartition", true, "partition IPL load error", {}},
      {"bootPartition", false, "boot fail, bootable partition", {}},
      {"bootWithMessage", true, "partition IPL load error", {kUnit_us}},
      {"bootWithMessage", false, "boot fail, bootable partition", {kUnit_us}},
  };
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  disk.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors});
  disk.setPrimary(1, {.type = 0x06, .startLba = 2 * kPartitionLba, .sizeSectors = kPartitionSectors});
  // No 55h AAh: E5h everywhere, as a formatter leaves a sector.
  disk.placeBootSector(kPartitionLba, std::vector<std::uint8_t>(kSectorBytes, 0xE5));
  start({&disk}, {{{platform::FaultKind::readSector, 2 * kPartitionLba}}});
  // Seven shares no factor with 256, so the bytes run through all 256 values before repeating. A
  // buffer left cleared, partly restored or shifted by a few bytes therefore differs from the
  // pattern.
  std::vector<std::uint8_t> pattern(kSectorRecordBytes);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 7);

  for (const FailureCase& c : cases) {
    SCOPED_TRACE(std::string(c.routine) + ": " + c.message);
    machine().setBytes(v2::BootScratch, pattern);
    // Setting the mode clears the screen, so the message left by the case before cannot satisfy
    // this one.
    pc().video().setMode(0x03);
    // The machine serves all four cases and its wait log keeps growing. Remembering the length
    // lets the check below look at this case's waits alone.
    const std::size_t waitsBefore = pc().wait().waits_us().size();

    // A failed boot returns to its caller, hence callRoutine here. The tests that expect the
    // partition to take over use startRoutine and look at the stop reason.
    machine().callRoutine(c.routine, slotAndEntry(0, c.unreadable ? 1 : 0));

    EXPECT_EQ(rowText(pc(), kStatusRow), "    " + c.message);
    EXPECT_EQ(machine().bytesAt(v2::BootScratch, kSectorRecordBytes), pattern);
    const std::vector<std::uint32_t> waits(pc().wait().waits_us().begin() + static_cast<std::ptrdiff_t>(waitsBefore),
                                           pc().wait().waits_us().end());
    EXPECT_EQ(waits, c.waits_us);
  }
}

TEST_F(V2Boot, SlotsUnderTheBootSectorBufferSurviveAFailedBoot) {
  // 45 table sectors: the MBR and 44 EBRs, so slots 43 and 44 lie across
  // 7BF0h-7DFFh. The boot of a partition without a signature fails.
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  disk.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kCylinder});
  disk.placeBootSector(kPartitionLba, std::vector<std::uint8_t>(kSectorBytes, 0));
  // Each logical partition takes 126 sectors, a gap of 63 and 63 of its own, so 44 of them fill
  // the extended partition's 5544 sectors exactly.
  const std::vector<LogicalSpec> logicals(44, {.type = 0x83, .sizeSectors = 63, .gapSectors = 63});
  disk.setExtended(1, {.startLba = 4 * kCylinder, .sizeSectors = 44 * 2 * 63}, logicals);
  start({&disk});
  // These two checks pin the layout the test depends on: slot 44 is the last EBR and slot 45 the
  // end marker. With fewer slots the buffer would overlap nothing and the comparison would prove
  // nothing.
  ASSERT_EQ(machine().slotHeader(44).kind, 0x05);
  ASSERT_EQ(machine().slotHeader(45).kind, 0x00);
  // Taken after the scan and before the boot. The boot loads a sector over this range, so the
  // bytes can match afterwards only if the routine puts them back.
  const auto slots = machine().bytesAt(slotAddress(43), 2 * kSectorRecordBytes);

  machine().callRoutine("bootPartition", slotAndEntry(0, 0));

  // Shows that the boot got as far as the signature test, which means the sector had already been
  // read into the buffer.
  EXPECT_EQ(rowText(pc(), kStatusRow), "    boot fail, bootable partition");
  EXPECT_EQ(machine().bytesAt(slotAddress(43), 2 * kSectorRecordBytes), slots);
}

// The NTFS pass over one disk: real volumes in entries 1-3 of the MBR and in
// the third logical partition, a hand-built boot sector whose name matches
// in seven bytes in the first, a Linux partition between them.
class V2NtfsPass : public V2Boot {
 protected:
  // Four cylinders (about 2 MiB, enough for mkntfs): the first entry ends on a
  // cylinder boundary, so the image keeps its 16 x 63 geometry.
  static constexpr std::uint32_t kVolumeSectors = 4 * kCylinder;

  // The five NTFS-type volumes cover the outcomes of the pass. Entry 0 is visible with the
  // lower-case name and entry 1 hidden with the upper-case one, so both need renaming; entry 2 is
  // already right. The first logical partition has a name that is neither form, and the third
  // needs renaming like entry 0. The renames come after formatting because mkntfs writes its own
  // name into the boot sector.
  void SetUp() override {
    disk_.setPrimary(0, {.type = 0x07, .startLba = lbaOf(0), .sizeSectors = kVolumeSectors});
    disk_.setPrimary(1, {.type = 0x17, .startLba = lbaOf(1), .sizeSectors = kVolumeSectors});
    disk_.setPrimary(2, {.type = 0x07, .startLba = lbaOf(2), .sizeSectors = kVolumeSectors});
    const std::vector<LogicalSpec> logicals = {{.type = 0x07, .sizeSectors = kVolumeSectors},
                                               {.type = 0x83, .sizeSectors = kVolumeSectors},
                                               {.type = 0x07, .sizeSectors = kVolumeSectors}};
    logicals_ = disk_.setExtended(3, {.startLba = lbaOf(3), .sizeSectors = 4 * (kVolumeSectors + 63)}, logicals);
    for (std::uint64_t lba : {std::uint64_t{lbaOf(0)}, std::uint64_t{lbaOf(1)}, std::uint64_t{lbaOf(2)}, logicals_[2].startLba}) {
      formatNtfs(disk_, lba, kVolumeSectors);
    }
    std::vector<std::uint8_t> sevenOfEight = fixturePbr();
    setName(sevenOfEight, "ntfs   X");
    disk_.placeBootSector(logicals_[0].startLba, sevenOfEight);
    renameOnDisk(lbaOf(0), "ntfs    ");
    renameOnDisk(logicals_[2].startLba, "ntfs    ");
  }

  // Primary starts are six cylinders apart, at sectors 2016, 8064, 14112 and 20160. A volume takes
  // four, so two free cylinders separate neighbours.
  static std::uint32_t lbaOf(std::uint32_t primary) { return (2 + 6 * primary) * kCylinder; }
  // The name takes bytes 3 to 10 of the boot sector, after the jump instruction. Pass exactly
  // eight characters, blanks included: a shorter name leaves old bytes behind it, and a longer one
  // runs into the fields that follow.
  static void setName(std::vector<std::uint8_t>& sector, const std::string& name) {
    std::copy(name.begin(), name.end(), sector.begin() + 3);
  }
  void renameOnDisk(std::uint64_t lba, const std::string& name) {
    std::vector<std::uint8_t> sector = disk_.readSector(lba);
    setName(sector, name);
    disk_.writeSector(lba, sector);
  }
  std::string nameOnDisk(std::uint64_t lba) {
    const auto sector = disk_.readSector(lba);
    return {sector.begin() + 3, sector.begin() + 11};
  }

  // DX is the screen position for the report, row in the high byte and column in the low one.
  // Position 0 lets the lines pile up from the top, where a test can read them together; 1104h is
  // row 17, column 4, the status line. The mode set empties the screen before each run.
  void runPass(std::uint16_t position) {
    machine().setByte(v2::hideNtfs, 1);
    pc().video().setMode(0x03);
    Registers in = patternedRegisters();
    in.dx = position;
    machine().callRoutine("hideNtfsPass", in);
  }

  // The base class is constructed first, so dir_ already exists when this initializer uses it.
  DiskImage disk_{dir_ / "ntfs.img", kDiskSectors};
  std::vector<LogicalPlacement> logicals_;
};

TEST_F(V2NtfsPass, RenamesByTheTypeInMemoryAndIsIdempotent) {
  start({&disk_});

  runPass(0);

  // The number is the disk followed by the partition, with logical partitions counted from 5. 14
  // is the extended partition and 16 the Linux one, and neither gets a line.
  EXPECT_EQ(pc().video().text(),
            "hide NTFS #11 'ntfs    ' => 'NTFS    '\n"
            "hide NTFS #12 'NTFS    ' => 'ntfs    '\n"
            "hide NTFS #13 'NTFS    ' no change\n"
            "hide NTFS #15 'ntfs   X' no change\n"
            "hide NTFS #17 'ntfs    ' => 'NTFS    '");
  EXPECT_EQ(nameOnDisk(lbaOf(0)), "NTFS    ");
  EXPECT_EQ(nameOnDisk(lbaOf(1)), "ntfs    ");
  EXPECT_EQ(nameOnDisk(lbaOf(2)), "NTFS    ");
  EXPECT_EQ(nameOnDisk(logicals_[0].startLba), "ntfs   X");
  EXPECT_EQ(nameOnDisk(logicals_[2].startLba), "NTFS    ");
  EXPECT_EQ(machine().diskCalls(kDiskWrite) + machine().diskCalls(kDiskExtendedWrite), 3u)
      << "only the renamed boot sectors are written";

  // A second pass finds every name right; on the status line each line
  // stays one unit and is blanked.
  const auto before = disk_.readSectors(0, kDiskSectors);
  // The whole image is compared, not just the names, so a stray write anywhere on the disk would
  // show.
  const std::size_t waitsBefore = pc().wait().waits_us().size();
  pc().clearCalls();
  runPass(0x1104);
  EXPECT_EQ(pc().video().text(), "");
  // One wait for each of the five NTFS partitions, including those that need no change.
  EXPECT_EQ(pc().wait().waits_us().size() - waitsBefore, 5u);
  EXPECT_EQ(machine().diskCalls(kDiskWrite) + machine().diskCalls(kDiskExtendedWrite), 0u);
  EXPECT_EQ(disk_.readSectors(0, kDiskSectors), before);

  // 07h in no pair: every 07h counts as visible, 17h is no NTFS type.
  machine().setBytes(v2::HidePairTable + 2, std::vector<std::uint8_t>{0x00, 0x00});
  // The names were corrected by the first pass, so the visible volumes report no change. Partition
  // 12 has no line now, since its type 17h counted as NTFS only through the pair.
  runPass(0);
  EXPECT_EQ(pc().video().text(),
            "hide NTFS #11 'NTFS    ' no change\n"
            "hide NTFS #13 'NTFS    ' no change\n"
            "hide NTFS #15 'ntfs   X' no change\n"
            "hide NTFS #17 'NTFS    ' no change");
}

// The three cases stop the pass at different points. A read fault on the second volume leaves the
// first one renamed. A write fault on the first comes after its line is shown, so the screen names
// the change while the disk keeps the old name. Without room for the scratch slot the pass ends
// before any name is shown.
TEST_F(V2NtfsPass, ADiskErrorEndsThePass) {
  struct ErrorCase {
    const char* name;
    platform::Fault fault;
    bool limitAtScratch;
    std::string screen;
    std::string firstName;  // on disk afterwards
  };
  const std::vector<ErrorCase> cases = {
      {"read", {platform::FaultKind::readSector, lbaOf(1)}, false,
       "hide NTFS #11 'ntfs    ' => 'NTFS    '\nhide NTFS #12  disk error", "NTFS    "},
      {"write", {platform::FaultKind::writeSector, lbaOf(0)}, false,
       "hide NTFS #11 'ntfs    ' => 'NTFS    ' disk error", "ntfs    "},
      {"limit", {platform::FaultKind::readSector, 1}, true, "hide NTFS #11  disk error", "ntfs    "},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The read case renames this volume on disk, and the image is shared by the cases, so the
    // starting name has to be put back each time.
    renameOnDisk(lbaOf(0), "ntfs    ");
    // A new machine for each case carries that case's fault and the slot limit from a fresh scan.
    // In the limit case the fault is on sector 1, which is no volume's boot sector, so the lowered
    // limit alone ends the pass.
    start({&disk_}, {{c.fault}});
    // The scratch slot lies 16 bytes behind the end marker in slot 4.
    if (c.limitAtScratch) machine().setWord(v2::SlotLimit, static_cast<std::uint16_t>(slotAddress(4) + 16));
    const std::size_t waitsBefore = pc().wait().waits_us().size();

    runPass(0);

    EXPECT_EQ(pc().video().text(), c.screen);
    // Must stop the test when it fails, because back() on an empty log would be undefined. The
    // error is held for two units, against one for an ordinary line.
    ASSERT_EQ(pc().wait().waits_us().size(), waitsBefore + 1);
    EXPECT_EQ(pc().wait().waits_us().back(), 2 * kUnit_us);
    EXPECT_EQ(nameOnDisk(lbaOf(0)), c.firstName);
    // This volume is hidden by type 17h but has the upper-case name, so a pass that carried on
    // would have made it lower-case.
    EXPECT_EQ(nameOnDisk(lbaOf(1)), "NTFS    ") << "the pass ended";
  }
}

TEST_F(V2NtfsPass, RunsBeforeABootWhenTheOptionIsOn) {
  start({&disk_});
  machine().setByte(v2::hideNtfs, 1);

  // Entry 1 is the hidden volume whose name needs changing. The loaded sector must carry the new
  // name, which holds only if the pass has finished before the boot sector is read.
  const RunResult result = machine().startRoutine("bootPartition", slotAndEntry(0, 1));

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(nameOnDisk(lbaOf(1)), "ntfs    ");
  EXPECT_EQ(loadedSector(), disk_.readSector(lbaOf(1))) << "the renamed sector boots";
}

// One entry and the two lines it must produce. kind and slotLba go into the slot header: the LBA
// is added to the entry's start, and kinds 05h and 85h mark a logical partition, shown as [ext].
struct InfoCase {
  const char* name;
  std::uint8_t kind;
  std::uint32_t slotLba;
  std::vector<std::uint8_t> entry;  // 16 bytes
  std::string typeLine;
  std::string areaLine;
};

// The three address bytes are head, then sector with cylinder bits 8 and 9 on top, then the low
// cylinder byte. For example {0, C1h, 10h} is head 0, sector 1, cylinder 300h + 10h = 784, and
// {254, FFh, FFh} is 1023/254/63. Byte 0, the boot flag, stays 0.
std::vector<std::uint8_t> entryBytes(std::uint8_t type, std::array<std::uint8_t, 3> start, std::array<std::uint8_t, 3> end,
                                     std::uint32_t lba, std::uint32_t sectors) {
  std::vector<std::uint8_t> bytes(16);
  std::copy(start.begin(), start.end(), bytes.begin() + 1);
  bytes[4] = type;
  std::copy(end.begin(), end.end(), bytes.begin() + 5);
  store32(bytes, 8, lba);
  store32(bytes, 12, sectors);
  return bytes;
}

// A row of the information block: `edge` in columns 0-3 and 79, the
// blanked columns 4-78 with `text` from column `column`.
std::string infoRow(std::size_t column, const std::string& text, char edge) {
  // 4 + 75 + 1 characters make the 80 columns. The text replaces as many blanks as it has
  // characters, so the width holds as long as it ends before column 79.
  std::string row = std::string(4, edge) + std::string(75, ' ') + edge;
  return row.replace(column, text.size(), text);
}

TEST(V2PartitionInfo, TheBlockShowsTypeNameAreaAndMegabytes) {
  const std::string b20(20, ' ');
  const std::string b8(8, ' ');
  // Megabytes are sectors divided by 2048 and rounded down, separately for start, end and size.
  // For 63 and 131009 that gives 0, 131072 / 2048 = 64 and 63, so the size need not equal the
  // difference. The results keep 16 bits: a start of 08000800h gives 65537, shown as 1, and a size
  // of 08000000h gives 65536, shown as 0.
  const std::vector<InfoCase> cases = {
      {"empty", 0x03, 0, std::vector<std::uint8_t>(16, 0), "type= 00 " + b20,
       "area= c/h/s:0/0/0-0/0/0 Mega:    0-    0(size    0)" + b8},
      {"hidden FAT", 0x03, 0, entryBytes(0x16, {1, 1, 0}, {15, 63, 129}, 63, 131009),
       "type= 16 hide:FAT>=32M" + b20, "area= c/h/s:0/1/1-129/15/63 Mega:    0-   64(size   63)" + b8},
      {"visible FAT", 0x83, 0, entryBytes(0x06, {1, 1, 0}, {15, 63, 129}, 63, 131009),
       "type= 06 FAT>=32M" + b20, "area= c/h/s:0/1/1-129/15/63 Mega:    0-   64(size   63)" + b8},
      {"unknown", 0x03, 0, entryBytes(0xA5, {0, 1, 1}, {0, 1, 2}, 1008, 1008), "type= A5 unknown" + b20,
       "area= c/h/s:1/0/1-2/0/1 Mega:    0-    0(size    0)" + b8},
      {"hidden unknown", 0x03, 0, entryBytes(0x4C, {0, 1, 1}, {0, 1, 2}, 1008, 1008), "type= 4C hide:unknown" + b20,
       "area= c/h/s:1/0/1-2/0/1 Mega:    0-    0(size    0)" + b8},
      {"logical", 0x85, 4096000, entryBytes(0x83, {0, 1, 2}, {15, 63, 3}, 63, 2048), "type= 83 [ext] Linux extfs" + b20,
       "area= c/h/s:2/0/1-3/15/63 Mega: 2000- 2001(size    1)" + b8},
      {"2047 MB", 0x03, 0, entryBytes(0x0C, {1, 1, 0}, {254, 0xFF, 0xFF}, 63, 4194241), "type= 0C FAT32ext(LBA)" + b20,
       "area= c/h/s:0/1/1-1023/254/63 Mega:    0- 2048(size 2047)" + b8},
      {"65536 MB wrap", 0x03, 0, entryBytes(0x07, {254, 0xFF, 0xFF}, {254, 0xFF, 0xFF}, 0x08000800, 0x08000000),
       "type= 07 NTFS/HPFS" + b20, "area= c/h/s:1023/254/63-1023/254/63 Mega:    1-    1(size    0)" + b8},
      {"ext link", 0x03, 0, entryBytes(0x05, {0, 0xC1, 0x10}, {15, 0xFF, 0xFF}, 0x00FFFFFF, 1), "type= 05 Ext" + b20,
       "area= c/h/s:784/0/1-1023/15/63 Mega: 8191- 8192(size    0)" + b8},
  };
  IplTestMachine machine({});
  platform::Pc& pc = machine.pc();
  machine.setBytes(v2::HidePairTable + 10, std::vector<std::uint8_t>{0x3C, 0x4C});  // an unlisted visible ID
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    pc.video().setCursor(0, 0);
    // Fills rows 0 to 23 and stops there. The cursor ends at the start of row 24, and writing that
    // row to its last cell as well would scroll the screen.
    for (int i = 0; i < 80 * 24; ++i) pc.video().teletype('#');
    std::vector<std::uint8_t> header(16, 0);
    // The slot is built by hand, as this machine has no drives to scan: the kind in byte 0 and the
    // table sector's LBA at offset 8.
    header[0] = c.kind;
    store32(header, 8, c.slotLba);
    machine.setBytes(slotAddress(0), header);
    machine.setBytes(entryAddress(0, 2), c.entry);

    machine.callRoutine("showPartitionInfo", slotAndEntry(0, 2));

    // Rows 14-16 are blanked from column 4 to 78 first: no '#' of the
    // earlier screen stays there, whatever the line's length.
    EXPECT_EQ(pc.video().row(13), std::string(80, '#'));
    EXPECT_EQ(pc.video().row(14), infoRow(4, "information:", '#'));
    EXPECT_EQ(pc.video().row(15), infoRow(6, c.typeLine, '#'));
    EXPECT_EQ(pc.video().row(16), infoRow(6, c.areaLine, '#'));
    // Together with row 13 this bounds the block: blanking and text must stay within rows 14 to
    // 16.
    EXPECT_EQ(pc.video().row(17), std::string(80, '#'));
  }
}

TEST(V2PartitionInfo, AShorterBlockLeavesNothingOfTheLongerOneBeforeIt) {
  // A logical partition with a long type name, then an empty entry: row 15
  // holds "type= 00" and then only blanks.
  IplTestMachine machine({});
  platform::Pc& pc = machine.pc();
  std::vector<std::uint8_t> header(16, 0);
  header[0] = 0x05;
  store32(header, 8, 4096000);
  machine.setBytes(slotAddress(0), header);
  machine.setBytes(entryAddress(0, 1), entryBytes(0x0E, {254, 0xFF, 0xFF}, {254, 0xFF, 0xFF}, 63, 0x00FFFFFF));
  machine.callRoutine("showPartitionInfo", slotAndEntry(0, 1));
  // Proves that the long line really was on the screen. Without it the checks below could pass
  // because nothing had been drawn.
  ASSERT_NE(pc.video().row(15).find("[ext] FAT16ext(LBA)"), std::string::npos) << pc.video().row(15);

  header[0] = 0x03;
  store32(header, 8, 0);
  machine.setBytes(slotAddress(0), header);
  // Entry 2 has not been written, so it is the empty one. The header now describes an MBR with LBA
  // 0, which removes the [ext] label and the offset in megabytes.
  machine.callRoutine("showPartitionInfo", slotAndEntry(0, 2));

  // The edge is a blank here because this test does not fill the screen first, so a character left
  // over from the longer lines would be the only thing to break the match.
  EXPECT_EQ(pc.video().row(15), infoRow(6, "type= 00", ' '));
  EXPECT_EQ(pc.video().row(16), infoRow(6, "area= c/h/s:0/0/0-0/0/0 Mega:    0-    0(size    0)", ' '));
}

}  // namespace
}  // namespace kavrex::test

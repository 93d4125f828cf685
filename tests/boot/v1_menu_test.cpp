// The V1 boot block on the in-process PC, booted from disk 80h with up to six
// hard disks: the grid and its first selection, the keys, the write-back of
// the MBRs, the start of the selected partition (DL, SI, the byte-24h patch)
// and the boot sectors it refuses to start.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/bios_console_calls.hpp"
#include "common/bios_disk_calls.hpp"
#include "common/boot_sector.hpp"
#include "common/v1_layout.hpp"
#include "ipl1/ipl1_image.hpp"
#include "platform/bios/bios_disk.hpp"
#include "platform/bios/keyboard.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/pc/pc.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::platform {
namespace {

using test::DiskImage;

constexpr std::uint64_t kDiskSectors = 16384;  // 8 MiB: 16 cylinders of 16 heads x 63 sectors
constexpr std::uint32_t kCylinder = 16 * 63;
constexpr std::size_t kTableOffset = 0x1BE;
constexpr std::size_t kEntryBytes = 16;

// Entry j of every test disk starts at cylinder 1 + 3j and is two cylinders
// long; each holds the fixture boot sector.
constexpr std::uint32_t startLbaOf(std::size_t entry) {
  // The four starts are LBA 1008, 4032, 7056 and 10080, so the last entry ends before 12096,
  // inside the 16384 sectors. Cylinder 0 stays free for the MBR. The starts depend on the entry
  // alone, so entry j has the same LBA on each disk.
  return kCylinder * static_cast<std::uint32_t>(1 + 3 * entry);
}

// The two bytes of a partition entry that the menu shows or changes. The default, all zero, is an
// empty entry.
struct Entry {
  std::uint8_t flag = 0x00;
  std::uint8_t type = 0x00;
};
using Table = std::array<Entry, 4>;

const Key kA = keys::forCharacter('a');
const Key kB = keys::forCharacter('b');
const Key kReturn = keys::enter;

// High digit first and always two digits, so 0x06 gives "06" and 0x1B gives "1B".
std::string hex2(std::uint8_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {digits[value >> 4], digits[value & 0x0F]};
}

// A cell as the block draws it: the 'A' place holds character 00h when the
// entry is not active.
std::string cell(bool selected, bool active, int disk, int entry, std::uint8_t type) {
  // Always eight characters, as disk and entry count from 0 but are shown from 1: cell(true, true,
  // 1, 1, 0x06) is "*A#22 06". The 00h character is a real element of the string, so it counts in
  // comparisons with a screen row.
  std::string text;
  text += selected ? '*' : ' ';
  text += active ? 'A' : '\0';
  text += '#';
  text += static_cast<char>('1' + disk);
  text += static_cast<char>('1' + entry);
  text += ' ';
  return text + hex2(type);
}

// The MBR with new boot flags and types in its four entries.
std::vector<std::uint8_t> withEntries(std::vector<std::uint8_t> mbr, const Table& table) {
  // Changes only byte 0 (flag) and byte 4 (type) of each 16-byte entry. A test that compares the
  // whole sector with the result therefore also proves that code, CHS, LBA, size and signature
  // bytes were left alone.
  for (std::size_t j = 0; j < table.size(); ++j) {
    mbr[kTableOffset + j * kEntryBytes] = table[j].flag;
    mbr[kTableOffset + j * kEntryBytes + 4] = table[j].type;
  }
  return mbr;
}

// A test adds its disks first, then faults, then calls run and looks at the screen, RAM, logged
// BIOS calls and images. Every run builds a new PC, but the images and faults stay, so a later run
// starts from whatever an earlier one wrote to the disks.
class V1Menu : public ::testing::Test {
 protected:
  // Hard disk 80h + n, in the order added, with this table (empty entries
  // stay zero). Disk 80h gets `block` in bytes 0-445 of its MBR.
  DiskImage& addDisk(const Table& table, std::span<const std::uint8_t> block = images::ipl1Block) {
    const std::string name = "disk" + std::to_string(disks_.size()) + ".img";
    auto image = std::make_unique<DiskImage>(dir_ / name, kDiskSectors);
    for (std::size_t j = 0; j < table.size(); ++j) {
      // An entry is skipped only when type and flag are both zero. Skipped entries get no boot
      // sector either.
      if (table[j].type == 0 && table[j].flag == 0) continue;
      image->setPrimary(j, {.type = table[j].type, .startLba = startLbaOf(j),
                            .sizeSectors = 2 * kCylinder});
      image->placeBootSector(startLbaOf(j), test::fixturePbr());
    }
    // The MBR is read back after setPrimary so that it holds the new entries. The flags are then
    // stored as raw bytes, which lets a test use values such as 81h that a plain active setting
    // cannot express.
    std::vector<std::uint8_t> mbr = image->readSector(0);
    for (std::size_t j = 0; j < table.size(); ++j) mbr[kTableOffset + j * kEntryBytes] = table[j].flag;
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    image->writeSector(0, mbr);
    // This has to follow writeSector, since the sector written there was read before the block was
    // in place. The empty list identifies disk 80h, so the test must come before push_back.
    if (disks_.empty()) image->installMbrCode(block);
    // The images are held by pointer, so a reference returned here stays valid when later calls
    // make the vector grow. Tests keep such references while they add more disks.
    disks_.push_back(std::move(image));
    // One fault list per disk, at the same index; run pairs the two vectors by position.
    faults_.emplace_back();
    return *disks_.back();
  }

  void addFault(std::size_t disk, FaultKind kind, std::uint64_t lba) {
    // The disk must have been added already, because the index is not checked. The fault takes
    // effect from the next run on and stays for all later runs of the test.
    faults_[disk].push_back({.kind = kind, .lba = lba});
  }

  // Powers on from 80h with these keys queued; the run ends at the hand-off
  // or at the key wait after the last key.
  RunResult run(const std::vector<Key>& keys) {
    DriveConfig config;
    for (std::size_t n = 0; n < disks_.size(); ++n) {
      DriveSpec setup;
      setup.path = disks_[n]->path().string();
      setup.faults = faults_[n];
      config.hardDisks.push_back(setup);
    }
    // The PC was built on the BIOS disk and that on the drive map, so they are taken down in the
    // reverse order before the map is replaced.
    pc_.reset();
    biosDisk_.reset();
    drives_ = std::make_unique<DriveMap>(config, stderr);
    biosDisk_ = std::make_unique<BiosDisk>(*drives_);
    pc_ = std::make_unique<Pc>(*biosDisk_);
    // All keys must be queued before powerOn, which does not return until the run has ended.
    for (const Key& key : keys) pc_->keyboard().push(key);
    // RAM holds leftovers at power-on: signatures where no MBR was read
    // must not make a buffer count as a disk.
    const std::vector<std::uint8_t> leftovers(0x0E00, 0xAA);
    pc_->write(0, v1::mbrBuffers, leftovers);
    return pc_->powerOn(0x80);
  }

  // Needs a run first, as there is no PC before it. The next run destroys this PC, so its screen,
  // memory and call log must be examined before then.
  Pc& pc() { return *pc_; }
  DiskImage& disk(std::size_t n) { return *disks_[n]; }

  // Disk and entry count from 0. Disk 1, entry 2 is at row 4 + 2 and column 3 + 16 * 1 = 19, the
  // same places the first-drawing test spells out as numbers.
  std::string cellAt(int disk, int entry) {
    return pc().video().row(static_cast<std::uint8_t>(v1::gridRow + entry))
        .substr(v1::gridColumn + v1::diskColumns * disk, v1::cellChars);
  }
  // Every '*' on the screen as (disk, entry) of its cell.
  std::vector<std::pair<int, int>> stars() {
    // The whole screen is searched, so a second or leftover star shows up as an additional pair.
    // The division maps any column of a disk's strip to that disk: column 19 gives (19 - 3) / 16 =
    // 1.
    std::vector<std::pair<int, int>> found;
    for (std::uint8_t r = 0; r < 25; ++r) {
      const std::string row = pc().video().row(r);
      for (std::size_t c = 0; c < row.size(); ++c) {
        if (row[c] != '*') continue;
        found.emplace_back(static_cast<int>((c - v1::gridColumn) / v1::diskColumns),
                           static_cast<int>(r - v1::gridRow));
      }
    }
    return found;
  }
  // Boot flag and type of entry (disk, entry) in the block's MBR buffers.
  Entry bufferEntry(int disk, int entry) {
    // Reads RAM and not the image, so changes are visible here before the block writes them back.
    // The flag is byte 0 of the entry and the type byte 4.
    const std::uint16_t address = v1::entryAddressOf(disk, entry);
    return {pc().read8(0, address), pc().read8(0, static_cast<std::uint16_t>(address + 4))};
  }
  std::size_t writesTo(std::uint8_t drive) {
    const auto writes = pc().calls().of(kDiskInterrupt, kDiskWrite);
    // DL, the low byte of DX, is the drive number. Calls are counted when made, whether they
    // succeed or not; a write that fails still counts as one.
    return static_cast<std::size_t>(std::count_if(writes.begin(), writes.end(), [&](const BiosCall& call) {
      return (call.in.dx & 0xFF) == drive;
    }));
  }
  // The drives whose MBR (CHS 0/0/1) was read, in order.
  std::vector<std::uint8_t> mbrReadDrives() {
    std::vector<std::uint8_t> drives;
    // CX = 0001h means cylinder 0, sector 1, and DH is the head, so reads of partition boot
    // sectors drop out. Failed reads are included, which is how a drive that does not exist can
    // appear as the last number.
    for (const BiosCall& call : pc().calls().of(kDiskInterrupt, kDiskRead)) {
      const bool mbr = call.in.cx == 0x0001 && (call.in.dx >> 8) == 0;
      if (mbr) drives.push_back(static_cast<std::uint8_t>(call.in.dx));
    }
    return drives;
  }

  // Members are destroyed in reverse order: the PC before the BIOS disk and drive map it runs on,
  // and the images before the directory that holds them.
  test::TempDir dir_;
  std::vector<std::unique_ptr<DiskImage>> disks_;
  std::vector<std::vector<Fault>> faults_;
  std::unique_ptr<DriveMap> drives_;
  std::unique_ptr<BiosDisk> biosDisk_;
  std::unique_ptr<Pc> pc_;
};

TEST(V1Block, IsTheMbrCodeAreaWithTheCarriedHideTableAtItsEnd) {
  static_assert(images::ipl1Block.size() == 446);
  // The slice must be exactly three bytes long, which puts the table at offset 443 of the 446. Its
  // bytes are the hidden type ids: 16h covers the pair 06h and 16h. Other tests overwrite these
  // three bytes to change what is hidden.
  const std::vector<std::uint8_t> table(images::ipl1Block.begin() + v1::kHideTableOffset,
                                        images::ipl1Block.end());
  EXPECT_EQ(table, (std::vector<std::uint8_t>{0x16, 0x17, 0x1B}));
  EXPECT_TRUE(std::equal(table.begin(), table.end(), v1::kCarriedHideTable.begin()));
}

TEST_F(V1Menu, FirstDrawingListsBothDisksAndStarsTheFirstEntryWithBit7) {
  // No flag on this disk, so the search for the first selection has to continue on the second one.
  addDisk({{{0x00, 0x06}, {0x00, 0x83}, {0x00, 0x0B}, {}}});
  // Boot flag 81h counts as active for the first selection and shows 'A'.
  addDisk({{{0x00, 0x07}, {0x81, 0x06}, {0x80, 0x17}, {0x00, 0x83}}});

  const RunResult result = run({});

  ASSERT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  // All 25 rows of 80 columns are compared, so anything drawn outside the eight cells fails the
  // test. The empty entry of disk 1 is still drawn, with type 00.
  std::vector<std::string> expected(25, std::string(80, ' '));
  const std::array<std::array<std::string, 4>, 2> cells = {{
      {cell(false, false, 0, 0, 0x06), cell(false, false, 0, 1, 0x83), cell(false, false, 0, 2, 0x0B),
       cell(false, false, 0, 3, 0x00)},
      {cell(false, false, 1, 0, 0x07), cell(true, true, 1, 1, 0x06), cell(false, true, 1, 2, 0x17),
       cell(false, false, 1, 3, 0x83)},
  }};
  for (int k = 0; k < 2; ++k) {
    for (int j = 0; j < 4; ++j) expected[4 + j].replace(3 + 16 * k, 8, cells[k][j]);
  }
  EXPECT_EQ(pc().video().rows(), expected);
  // Disk 2's entry 2 (81h) wins over its entry 3 (80h) because it comes first, not because of its
  // value.
  EXPECT_EQ(pc().read16(0, v1::v1SelEntry), v1::entryAddressOf(1, 1));
  // The block ran from its moved copy, which is the carried block.
  const std::vector<std::uint8_t> moved = pc().read(0, v1::blockStart, v1::kBlockBytes);
  EXPECT_TRUE(std::equal(moved.begin(), moved.end(), images::ipl1Block.begin()));
  // MBRs read until the first failure (there is no 82h); nothing written.
  EXPECT_EQ(mbrReadDrives(), (std::vector<std::uint8_t>{0x80, 0x81, 0x82}));
  EXPECT_EQ(pc().calls().count(kDiskInterrupt, kDiskWrite), 0u);
  // A list of permitted BIOS calls up to the first key wait. If the block starts to use another
  // function, it must be added here.
  for (const BiosCall& call : pc().calls().all()) {
    const std::uint8_t function = call.function();
    const bool known = (call.interrupt == kVideoInterrupt &&
                        (function == kVideoSetMode || function == kVideoSetCursor || function == kVideoTeletype ||
                         function == kVideoGetMode)) ||
                       (call.interrupt == kDiskInterrupt && function == kDiskRead) ||
                       (call.interrupt == kKeyboardInterrupt && function == kKeyboardRead);
    EXPECT_TRUE(known) << "INT " << hex2(call.interrupt) << "h AH=" << hex2(function) << "h";
  }
}

TEST_F(V1Menu, WithoutAnActiveEntryTheFirstEntryIsSelectedFromTheSecondDrawing) {
  addDisk({{{0x00, 0x06}, {0x00, 0x07}, {}, {}}});

  run({});
  // The first entry is already the selection in memory, although the first drawing shows no star.
  // Only the next drawing, after a key, makes it visible.
  EXPECT_TRUE(stars().empty());
  EXPECT_EQ(pc().read16(0, v1::v1SelEntry), v1::firstTable);

  // Space has no function of its own in the menu; it serves here just to cause a second drawing.
  run({keys::space});
  EXPECT_EQ(stars(), (std::vector<std::pair<int, int>>{{0, 0}}));

  // The A key acts on it, B boots it, and Return activates and boots it.
  run({kA});
  // The A key set the flag in memory only, so the B run below starts again from an entry that is
  // not active.
  EXPECT_EQ(cellAt(0, 0), cell(true, true, 0, 0, 0x06));
  const RunResult boot = run({kB});
  ASSERT_EQ(boot.reason, StopReason::handOff) << boot.error;
  EXPECT_EQ(boot.registers.si, v1::firstTable);
  EXPECT_EQ(pc().read32(0, 0x7C00 + 0x1C), startLbaOf(0));
  // Taken after the B run, which writes the MBR back, so that the comparison below shows the
  // effect of Return alone.
  const std::vector<std::uint8_t> mbr = disk(0).readSector(0);
  const RunResult enter = run({kReturn});
  ASSERT_EQ(enter.reason, StopReason::handOff) << enter.error;
  EXPECT_EQ(enter.registers.si, v1::firstTable);
  // The selected 06h gets flag 80h and stays visible, 07h becomes 17h, and the two empty entries
  // remain zero.
  EXPECT_EQ(disk(0).readSector(0), withEntries(mbr, {{{0x80, 0x06}, {0x00, 0x17}, {}, {}}}));
}

// The keys are pressed after one leading space, starting from entry 1 of disk 1. The expected
// position counts disk and entry from 0.
struct MoveCase {
  const char* name;
  std::vector<Key> keys;
  std::pair<int, int> selected;  // disk, entry
};

class V1Moves : public V1Menu, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(V1Moves, MoveTheStarWithinTheListedDisks) {
  // Two listed disks; a third MBR without its signature is read but not listed.
  addDisk({{{0x00, 0x06}, {0x00, 0x07}, {0x00, 0x0B}, {0x00, 0x83}}});
  // Only two entries are in use here, yet the case that moves right from entry 3 expects to land
  // on entry 3 of this disk: an empty entry can be selected.
  addDisk({{{0x00, 0x06}, {0x00, 0x07}, {}, {}}});
  DiskImage& unsigned3 = addDisk({{{0x00, 0x06}, {}, {}, {}}});
  std::vector<std::uint8_t> mbr = unsigned3.readSector(0);
  // One wrong signature byte is enough to keep the disk off the list; byte 510 still holds 55h.
  mbr[511] = 0x00;
  unsigned3.writeSector(0, mbr);

  // Every key redraws; the first drawing has no star without an active entry.
  std::vector<Key> keys = {keys::space};
  keys.insert(keys.end(), GetParam().keys.begin(), GetParam().keys.end());
  const RunResult result = run(keys);

  ASSERT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_EQ(stars(), (std::vector<std::pair<int, int>>{GetParam().selected}));
  // The star shows the selection at the last drawing and this word is the selection in memory; the
  // two must agree.
  EXPECT_EQ(pc().read16(0, v1::v1SelEntry),
            v1::entryAddressOf(GetParam().selected.first, GetParam().selected.second));
  // Column 35 is 3 + 16 * 2, the place of disk 3's first entry.
  EXPECT_EQ(pc().video().row(4).substr(35, 8), std::string(8, ' ')) << "disk 3 is not listed";
  EXPECT_EQ(pc().calls().count(kDiskInterrupt, kDiskWrite), 0u);
}

// Movement stops at the edges and does not wrap: four times Down from entry 1 ends at entry 4, and
// a second Right stays on disk 2 because the unsigned third disk is not listed. GoogleTest needs
// the case names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Keys, V1Moves,
    ::testing::Values(MoveCase{"None", {}, {0, 0}},
                      MoveCase{"DownTwice", {keys::down, keys::down}, {0, 2}},
                      MoveCase{"DownStopsAtEntry4", {keys::down, keys::down, keys::down, keys::down}, {0, 3}},
                      MoveCase{"UpStopsAtEntry1", {keys::down, keys::up, keys::up}, {0, 0}},
                      MoveCase{"LeftStopsAtDisk1", {keys::left}, {0, 0}},
                      MoveCase{"RightKeepsTheEntry", {keys::down, keys::down, keys::right}, {1, 2}},
                      MoveCase{"RightStopsAtTheLastListedDisk", {keys::right, keys::right}, {1, 0}},
                      MoveCase{"LeftBack", {keys::right, keys::down, keys::left}, {0, 1}},
                      MoveCase{"OtherKeysOnlyRedraw",
                               {keys::down, keys::escape, keys::forCharacter('x')}, {0, 1}}),
    [](const ::testing::TestParamInfo<MoveCase>& param) { return std::string(param.param.name); });

// One entry as stored on the disk, then as it must look in memory after one and after two presses
// of A.
struct ToggleCase {
  const char* name;
  Entry before;
  Entry afterOne;
  Entry afterTwo;
};

class V1Toggle : public V1Menu, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(V1Toggle, TheAKeyTogglesTheSelectedEntryInMemoryOnly) {
  const ToggleCase& c = GetParam();
  addDisk({{c.before, {}, {}, {}}});
  const std::vector<std::uint8_t> mbrBefore = disk(0).readSector(0);

  // Lower and upper case are the same key.
  run({kA});
  EXPECT_EQ(bufferEntry(0, 0).flag, c.afterOne.flag);
  EXPECT_EQ(bufferEntry(0, 0).type, c.afterOne.type);
  // The cell shows 'A' by bit 7 of the flag, the same bit the first selection goes by.
  EXPECT_EQ(cellAt(0, 0), cell(true, (c.afterOne.flag & 0x80) != 0, 0, 0, c.afterOne.type));
  // This is a new power-on, so the two presses start from the original entry and do not follow the
  // press of the first run.
  run({kA, keys::withShift(kA)});
  EXPECT_EQ(bufferEntry(0, 0).flag, c.afterTwo.flag);
  EXPECT_EQ(bufferEntry(0, 0).type, c.afterTwo.type);

  // The call log belongs to the second run only; the comparison of the sector covers both runs.
  EXPECT_EQ(pc().calls().count(kDiskInterrupt, kDiskWrite), 0u);
  EXPECT_EQ(disk(0).readSector(0), mbrBefore);
}

// Clearing the flag also hides the type if its hidden id is in the table: 80h/07h becomes 00h/17h.
// Setting it unhides: 00h/1Bh becomes 80h/0Bh. Types outside the table, 83h and 04h, change only
// the flag. A flag of 81h toggles to 80h, not to 00h, so here only the exact value 80h counts as
// active, unlike in the drawing.
INSTANTIATE_TEST_SUITE_P(
    Entries, V1Toggle,
    ::testing::Values(ToggleCase{"ForeignTypeKeepsItsId", {0x00, 0x83}, {0x80, 0x83}, {0x00, 0x83}},
                      ToggleCase{"ActiveVisibleBecomesHidden", {0x80, 0x07}, {0x00, 0x17}, {0x80, 0x07}},
                      ToggleCase{"HiddenBecomesVisible", {0x00, 0x1B}, {0x80, 0x0B}, {0x00, 0x1B}},
                      ToggleCase{"Flag81hCountsAsNotActive", {0x81, 0x16}, {0x80, 0x06}, {0x00, 0x16}},
                      ToggleCase{"Type04hIsNotInTheTable", {0x80, 0x04}, {0x00, 0x04}, {0x80, 0x04}}),
    [](const ::testing::TestParamInfo<ToggleCase>& param) { return std::string(param.param.name); });

TEST_F(V1Menu, ReturnHidesEveryOtherEntryOnBothDisksAndBootsTheSecondDisk) {
  const Table first = {{{0x00, 0x06}, {0x00, 0x0B}, {0x80, 0x83}, {0x00, 0x04}}};
  const Table second = {{{0x00, 0x07}, {0x00, 0x16}, {0x80, 0x17}, {0x00, 0x83}}};
  // The first active entry is disk 1's 83h; move to disk 2, entry 3 (17h).
  addDisk(first);
  addDisk(second);
  const std::vector<std::uint8_t> mbr1 = disk(0).readSector(0);
  const std::vector<std::uint8_t> mbr2 = disk(1).readSector(0);

  // The selection starts on disk 1, entry 3, and Right keeps the entry number.
  const RunResult result = run({keys::right, kReturn});

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  const Registers& r = result.registers;
  EXPECT_EQ(r.dx & 0xFF, 0x81);
  EXPECT_EQ(r.si, v1::entryAddressOf(1, 2));
  EXPECT_EQ(r.ds, 0);
  EXPECT_EQ(r.es, 0);
  EXPECT_EQ(r.ss, 0);
  EXPECT_EQ(r.sp, 0x7C00);
  EXPECT_EQ(r.cs, 0);
  EXPECT_EQ(r.ip, 0x7C00);
  // The start LBA, 7056, is the same for entry 3 of both disks, so it proves the entry but not the
  // disk. DL and SI above name the disk.
  EXPECT_EQ(pc().read32(0, 0x7C00 + 0x1C), startLbaOf(2)) << "disk 2's entry 3 was started";
  EXPECT_EQ(pc().read8(0, 0x7C00 + kBootSectorDosDriveOffset), 0x81) << "07h is in the table: the drive number is patched in";

  // 06h and 0Bh are hidden as 16h and 1Bh. 83h loses its flag but keeps its type, and 04h stays
  // because 14h is not in the table.
  EXPECT_EQ(disk(0).readSector(0),
            withEntries(mbr1, {{{0x00, 0x16}, {0x00, 0x1B}, {0x00, 0x83}, {0x00, 0x04}}}));
  // The selected 17h becomes 07h with flag 80h, the only active entry left on the two disks. 16h
  // was hidden already and is not changed a second time.
  EXPECT_EQ(disk(1).readSector(0),
            withEntries(mbr2, {{{0x00, 0x17}, {0x00, 0x16}, {0x80, 0x07}, {0x00, 0x83}}}));
  EXPECT_EQ(writesTo(0x80), 1u);
  EXPECT_EQ(writesTo(0x81), 1u);
  // The screen is cleared before the start.
  EXPECT_EQ(pc().video().text(), "");
}

TEST_F(V1Menu, TheBKeyBootsWithoutChangingAnEntryButWritesTheMbrsBack) {
  addDisk({{{0x80, 0x06}, {0x00, 0x07}, {}, {}}});
  addDisk({{{0x00, 0x83}, {}, {}, {}}});
  const std::vector<std::uint8_t> mbr1 = disk(0).readSector(0);
  const std::vector<std::uint8_t> mbr2 = disk(1).readSector(0);

  const RunResult result = run({keys::down, kB});

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(result.registers.dx & 0xFF, 0x80);
  EXPECT_EQ(result.registers.si, v1::entryAddressOf(0, 1));
  EXPECT_EQ(pc().read32(0, 0x7C00 + 0x1C), startLbaOf(1));
  EXPECT_EQ(writesTo(0x80), 1u);
  EXPECT_EQ(writesTo(0x81), 1u);
  // Entry 1 keeps its flag 80h although entry 2 was started, and entry 2 stays without one.
  EXPECT_EQ(disk(0).readSector(0), mbr1);
  EXPECT_EQ(disk(1).readSector(0), mbr2);
}

// The type of the started partition, byte 24h of its boot sector before the start, the hide table
// in the block, and that byte as it must be in memory at the hand-off.
struct PatchCase {
  const char* name;
  std::uint8_t type;
  std::uint8_t byte24;
  std::array<std::uint8_t, 3> hideTable;
  std::uint8_t expected24;
};

class V1Patch : public V1Menu, public ::testing::WithParamInterface<PatchCase> {};

TEST_P(V1Patch, ByteTwentyFourGetsTheDriveOnlyForTypesInTheTable) {
  const PatchCase& c = GetParam();
  // The carried block is shared by all tests, so the table is changed in a copy.
  std::vector<std::uint8_t> block(images::ipl1Block.begin(), images::ipl1Block.end());
  std::copy(c.hideTable.begin(), c.hideTable.end(), block.begin() + v1::kHideTableOffset);
  addDisk({{{0x00, 0x83}, {}, {}, {}}}, block);
  DiskImage& second = addDisk({{{0x80, c.type}, {}, {}, {}}});
  // Placed after addDisk, whose default boot sector it replaces. The second argument is the byte
  // at 40h, checked at the end.
  second.placeBootSector(startLbaOf(0), test::fixturePbr(c.byte24, 0x80));

  // Disk 2's entry is the only active one, so it is selected from the start and B needs no moves.
  const RunResult result = run({kB});

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(result.registers.dx & 0xFF, 0x81);
  EXPECT_EQ(pc().read8(0, 0x7C00 + kBootSectorDosDriveOffset), c.expected24);
  // The partition is on drive 81h, so a value of 80h here shows that this byte was not patched
  // along with byte 24h.
  EXPECT_EQ(pc().read8(0, 0x7C00 + 0x40), 0x80) << "the FAT32 drive byte is not V1's";
}

// A type matches in either form: 06h through 16h, and 17h directly. 04h would need 14h, so its
// byte stays 80h. A byte of 00h is left alone even for a matching type. The last two cases show
// that the table in the block decides, not a fixed list: with 1Ch in it, 0Ch is patched and 06h no
// longer is.
INSTANTIATE_TEST_SUITE_P(
    Types, V1Patch,
    ::testing::Values(PatchCase{"VisibleFat16", 0x06, 0x80, {0x16, 0x17, 0x1B}, 0x81},
                      PatchCase{"HiddenNtfs", 0x17, 0x80, {0x16, 0x17, 0x1B}, 0x81},
                      PatchCase{"Fat12IsNotInTheTable", 0x04, 0x80, {0x16, 0x17, 0x1B}, 0x80},
                      PatchCase{"OnlyOver80h", 0x06, 0x00, {0x16, 0x17, 0x1B}, 0x00},
                      PatchCase{"CustomTableTakesFat32Lba", 0x0C, 0x80, {0x1C, 0x00, 0x00}, 0x81},
                      PatchCase{"CustomTableDropsFat16", 0x06, 0x80, {0x1C, 0x00, 0x00}, 0x80}),
    [](const ::testing::TestParamInfo<PatchCase>& param) { return std::string(param.param.name); });

TEST_F(V1Menu, ACustomTableDecidesWhatReturnHides) {
  std::vector<std::uint8_t> block(images::ipl1Block.begin(), images::ipl1Block.end());
  const std::array<std::uint8_t, 3> onlyFat32 = {0x1B, 0x00, 0x00};
  std::copy(onlyFat32.begin(), onlyFat32.end(), block.begin() + v1::kHideTableOffset);
  addDisk({{{0x00, 0x0B}, {0x80, 0x06}, {0x00, 0x07}, {}}}, block);
  const std::vector<std::uint8_t> mbr = disk(0).readSector(0);

  // The active entry is the second, so one Up selects the 0Bh entry above it.
  const RunResult result = run({keys::up, kReturn});

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  // 06h and 07h keep their types because 16h and 17h are no longer in the table; with the carried
  // table both would have been hidden. The old active flag is cleared all the same.
  EXPECT_EQ(disk(0).readSector(0), withEntries(mbr, {{{0x80, 0x0B}, {0x00, 0x06}, {0x00, 0x07}, {}}}));
}

TEST_F(V1Menu, ASecondDiskWithoutTheSignatureIsNeitherListedNorWritten) {
  addDisk({{{0x80, 0x06}, {0x00, 0x07}, {}, {}}});
  DiskImage& second = addDisk({{{0x80, 0x07}, {}, {}, {}}});
  std::vector<std::uint8_t> unsignedMbr = second.readSector(0);
  unsignedMbr[510] = 0x00;
  unsignedMbr[511] = 0x00;
  second.writeSector(0, unsignedMbr);
  addDisk({{{0x00, 0x0B}, {}, {}, {}}});  // signed, but behind the unsigned one
  const std::vector<std::uint8_t> mbr3 = disk(2).readSector(0);

  run({keys::right});
  EXPECT_EQ(stars(), (std::vector<std::pair<int, int>>{{0, 0}})) << "Right has nowhere to go";
  EXPECT_EQ(pc().video().text().find("#2"), std::string::npos) << pc().video().text();
  // A missing signature ends the list of disks but not the reading: 82h is still read, and only
  // the failed read of 83h stops it.
  EXPECT_EQ(mbrReadDrives(), (std::vector<std::uint8_t>{0x80, 0x81, 0x82, 0x83}));

  const RunResult result = run({kReturn});
  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(writesTo(0x80), 1u);
  // Neither the unsigned disk nor the signed one behind it is written, so the write-back covers
  // the listed disks only.
  EXPECT_EQ(writesTo(0x81), 0u);
  EXPECT_EQ(writesTo(0x82), 0u);
  EXPECT_EQ(second.readSector(0), unsignedMbr);
  EXPECT_EQ(disk(2).readSector(0), mbr3);
}

TEST_F(V1Menu, AnUnreadableMbrEndsTheListOfDisks) {
  addDisk({{{0x80, 0x06}, {}, {}, {}}});
  addDisk({{{0x00, 0x07}, {}, {}, {}}});
  addDisk({{{0x00, 0x0B}, {}, {}, {}}});
  // Only reading fails, so a write to this disk would succeed. The zero counts below therefore
  // mean that none was tried.
  addFault(1, FaultKind::readSector, 0);

  const RunResult result = run({kReturn});

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(mbrReadDrives(), (std::vector<std::uint8_t>{0x80, 0x81})) << "no MBR read after the failure";
  EXPECT_EQ(writesTo(0x80), 1u);
  EXPECT_EQ(writesTo(0x81), 0u);
  EXPECT_EQ(writesTo(0x82), 0u);
}

TEST_F(V1Menu, AFailedWriteEndsTheWriteBackButTheBootGoesOn) {
  addDisk({{{0x80, 0x06}, {}, {}, {}}});
  addDisk({{{0x00, 0x07}, {}, {}, {}}});
  addFault(0, FaultKind::writeSector, 0);
  const std::vector<std::uint8_t> mbr2 = disk(1).readSector(0);

  const RunResult result = run({keys::right, kReturn});

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(result.registers.dx & 0xFF, 0x81);
  // This is the failed attempt itself; it is not repeated.
  EXPECT_EQ(writesTo(0x80), 1u);
  // The write-back stops before disk 2, even though that is the disk being started. The new flag
  // and type exist in memory only, and the boot goes on with DL = 81h.
  EXPECT_EQ(writesTo(0x81), 0u);
  EXPECT_EQ(disk(1).readSector(0), mbr2);
}

TEST_F(V1Menu, TheGridHasRoomForFiveDisksAndTheSixthIsNotTouched) {
  // All six disks are readable and signed, so nothing but the block's own limit keeps the last one
  // out. The fifth disk's cells start at column 3 + 16 * 4 = 67; a sixth would start at 83, beyond
  // the 80 columns.
  for (int n = 0; n < 6; ++n) addDisk({{{0x00, static_cast<std::uint8_t>(0x06)}, {}, {}, {}}});
  const std::vector<std::uint8_t> mbr6 = disk(5).readSector(0);

  // Four presses reach the fifth disk and the fifth press has no further effect.
  run({keys::right, keys::right, keys::right, keys::right, keys::right});
  EXPECT_EQ(stars(), (std::vector<std::pair<int, int>>{{4, 0}}));
  EXPECT_EQ(cellAt(4, 0), cell(true, false, 4, 0, 0x06));
  // 85h is not even read, unlike the tests with fewer disks, where the list ends with a failed
  // read.
  EXPECT_EQ(mbrReadDrives(), (std::vector<std::uint8_t>{0x80, 0x81, 0x82, 0x83, 0x84}));

  const RunResult result = run({kReturn});
  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(writesTo(0x84), 1u);
  EXPECT_EQ(writesTo(0x85), 0u);
  EXPECT_EQ(disk(5).readSector(0), mbr6);
}

struct RefusedCase {
  const char* name;
  bool unreadable;  // else: readable, without 55h AAh
};

class V1Refused : public V1Menu, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(V1Refused, ABootSectorThatCannotStartLeavesTheMenuUp) {
  addDisk({{{0x80, 0x06}, {0x00, 0x07}, {}, {}}});
  if (GetParam().unreadable) {
    // The fault is at the partition's first sector, so the MBR is still read normally and the menu
    // comes up as usual.
    addFault(0, FaultKind::readSector, startLbaOf(0));
  } else {
    std::vector<std::uint8_t> sector = disk(0).readSector(startLbaOf(0));
    sector[510] = 0x00;
    sector[511] = 0x00;
    disk(0).writeSector(startLbaOf(0), sector);
  }

  const RunResult refused = run({kB});
  ASSERT_EQ(refused.reason, StopReason::keyWaitEmpty) << refused.error;
  // Together with the key wait above, this shows that the block returned to its menu without
  // jumping to the sector it had tried to load.
  EXPECT_FALSE(pc().handOffRegisters());
  EXPECT_EQ(cellAt(0, 0), cell(true, true, 0, 0, 0x06)) << "the grid is drawn again";
  EXPECT_EQ(pc().calls().count(kVideoInterrupt, kVideoSetMode), 2u) << "cleared at the start and before the boot";

  // The menu still works: the next entry boots.
  const RunResult result = run({kB, keys::down, kB});
  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  // The sector is still bad in this run, so the first B is refused again. SI names the second
  // entry, which shows that the later Down and B were handled normally.
  EXPECT_EQ(result.registers.si, v1::entryAddressOf(0, 1));
  EXPECT_EQ(pc().read32(0, 0x7C00 + 0x1C), startLbaOf(1));
}

// The two ways a start is refused, a read error and a missing signature, must leave the menu in
// the same state.
INSTANTIATE_TEST_SUITE_P(Sectors, V1Refused,
                         ::testing::Values(RefusedCase{"Unreadable", true}, RefusedCase{"Unsigned", false}),
                         [](const ::testing::TestParamInfo<RefusedCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace kavrex::platform

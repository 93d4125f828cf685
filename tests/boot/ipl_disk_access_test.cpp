// The V2 block's sector access on the in-process PC: the choice between CHS
// and the INT 13h extensions (presence bits, "over 8G" and "always"), the
// registers and the packet that reach the BIOS, the presence test before
// every sector, the slot limit, and the result word.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bios_disk_calls.hpp"
#include "common/bytes.hpp"
#include "common/chs.hpp"
#include "common/option_sector.hpp"
#include "common/sector_record.hpp"
#include "common/v2_layout.hpp"
#include "platform/bios/bios_disk_dispatch.hpp"
#include "tests/boot/ipl_test_machine.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

using platform::BiosCall;
using platform::DriveSpec;
using platform::Registers;

// Large enough for LBA 00FF0000h, sparse on the host. The CHS geometry
// 1024 x 16 x 63 reaches cylinder 1023, so CHS and LBA name different
// sectors for every case below.
constexpr std::uint64_t kBigDiskSectors = 0x00FF0000 + 64;
constexpr platform::GeometryCounts kBigGeometry{1024, 16, 63};

// Sectors count from 1, cylinders and heads from 0, hence the final minus one. 5/3/9 gives (5 * 16
// + 3) * 63 + 8 = 5237, and the last address, 1023/15/63, gives 1032191, far below 00FF0000h. The
// cylinder is widened first so that the whole product is computed in 64 bits.
std::uint64_t lbaOfChs(const Chs& chs) {
  return (std::uint64_t{chs.cylinder} * kBigGeometry.heads + chs.head) * kBigGeometry.sectorsPerTrack +
         chs.sector - 1;
}

// The C/H/S and the LBA are stored as given and may name two different sectors; that is how the
// tests see which one was used. The data area stays zero, so anything found there after a read
// came from the disk.
SectorRecordBytes recordNaming(const Chs& chs, std::uint32_t lba, std::uint8_t drive = 0x80) {
  SectorRecordBytes record{};
  SectorRecordHeader header;
  header.kind = kKindOther;
  header.chs = chs;
  header.drive = drive;
  header.lba = lba;
  storeRecordHeader(record, header);
  return record;
}

// Only `absent` is a setting of the drive. `noPacketAccess` needs
// answerPresenceWithoutPacketAccess on top of a drive set up as for `full`.
enum class Presence { full, absent, noPacketAccess };
enum class Path { chs, lba };

// A BIOS whose 41h answers BX = AA55h and carry clear but CX bit 0 clear
// (the extensions without packet access); every other disk call goes to
// the PC's own disk service. The disk service has no drive setting for this
// answer, so the test puts it in front.
void answerPresenceWithoutPacketAccess(IplTestMachine& machine, platform::BiosCallLog& log) {
  platform::Machine& cpu = machine.pc().machine();
  platform::BiosDisk& disk = machine.disk();
  // The handler keeps references to the log, the CPU and the disk, so all three must live as long
  // as the machine can run. It answers disk calls only and returns false for every other interrupt
  // number.
  cpu.setInterruptHandler([&cpu, &disk, &log](std::uint8_t number) {
    if (number != kDiskInterrupt) return false;
    Registers r = cpu.registers();
    if (platform::highByte(r.ax) != kDiskExtensionsCheck) {
      // Passing the same log here puts the ordinary disk calls and the presence answers below into
      // one list, in the order they happen.
      platform::serviceDisk(cpu, disk, log);
      return true;
    }
    // The registers are copied before the answer overwrites them, so that the log entry holds both
    // the request and the reply.
    const Registers in = r;
    r.bx = 0xAA55;
    r.cx = 0x0006;  // 64-bit addressing and EDD bits, no packet access
    platform::setHighByte(r.ax, 0x30);
    // With carry clear and BX = AA55h the answer looks like a full success. CX = 0006h is binary
    // 110, so bit 0 is the one sign that packet calls must not be used.
    platform::setFlag(r, platform::kCarryFlag, false);
    cpu.setRegisters(r);
    log.record({kDiskInterrupt, in, r});
    return true;
  });
}

// One record and the address it should be read by. `chs` and `lba` both go into the record header,
// and `expected` says which of them names the sector that must arrive.
struct PathCase {
  const char* name;
  Presence presence;
  std::uint8_t option;  // int13Extension
  Chs chs;
  std::uint32_t lba;
  Path expected;
};

// `dir_` is declared before `image_` because the image file is created inside it: members are
// built in this order and destroyed in reverse, so the directory outlasts the image.
class IplDiskAccess : public ::testing::Test {
 protected:
  IplDiskAccess() : image_(dir_ / "big.img", kBigDiskSectors) {}

  // The geometry is set explicitly so that the BIOS translates C/H/S just as lbaOfChs does. For
  // `noPacketAccess` this returns the same drive as for `full`, and the caller has to install the
  // handler.
  DriveSpec setup(Presence presence) const {
    DriveSpec drive = specOf(image_);
    drive.geometry = kBigGeometry;
    drive.noExtensions = presence == Presence::absent;
    return drive;
  }

  TempDir dir_;
  DiskImage image_;
};

// The "over 8G" rows stand on both sides of each threshold. Cylinder 1022 with LBA 00FEFFFFh still
// goes by CHS; raising only the cylinder to 1023, or having an LBA of 00FF0000h at cylinder 100,
// switches to LBA.
TEST_F(IplDiskAccess, ThePathFollowsThePresenceTestTheOptionAndTheRecordedAddress) {
  const std::vector<PathCase> cases = {
      {"extensions absent: the 1023 marker is read by CHS", Presence::absent, 0, {1023, 15, 63}, 0x00FF0000,
       Path::chs},
      {"AA55h without packet access: CHS even under always", Presence::noPacketAccess, 1, {0, 0, 1}, 0,
       Path::chs},
      {"always: even the MBR by LBA", Presence::full, 1, {0, 0, 1}, 0, Path::lba},
      {"over 8G: cylinder 1022, LBA 00FEFFFFh by CHS", Presence::full, 0, {1022, 0, 1}, 0x00FEFFFF,
       Path::chs},
      {"over 8G: cylinder 1023 by LBA", Presence::full, 0, {1023, 0, 1}, 0x00FEFFFF, Path::lba},
      {"over 8G: cylinder 100, LBA 00FF0000h by LBA", Presence::full, 0, {100, 0, 1}, 0x00FF0000, Path::lba},
      {"over 8G: a low sector by CHS", Presence::full, 0, {5, 3, 9}, 5, Path::chs},
      {"an option value other than 1 counts as over 8G", Presence::full, 2, {5, 3, 9}, 5, Path::chs},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both candidate sectors carry their own LBA as the mark, so the data read tells which address
    // was used. For 1022/0/1 the CHS sector is 1030176, while the recorded LBA is 00FEFFFFh. Marks
    // left by earlier rows do no harm, since a sector's mark does not depend on the row.
    markSector(image_, lbaOfChs(c.chs));
    markSector(image_, c.lba);
    // Declared before the machine so that it is destroyed after it; the handler installed below
    // writes to it by reference.
    platform::BiosCallLog ownLog;
    IplTestMachine machine({setup(c.presence)});
    if (c.presence == Presence::noPacketAccess) answerPresenceWithoutPacketAccess(machine, ownLog);
    // With the handler in front, disk calls are recorded in `ownLog`; otherwise the PC keeps the
    // log itself. The checks below have to look at the one that was filled.
    const platform::BiosCallLog& log = c.presence == Presence::noPacketAccess ? ownLog : machine.pc().calls();
    machine.setByte(v2::int13Extension, c.option);

    SectorRecordBytes record = recordNaming(c.chs, c.lba);
    ASSERT_TRUE(machine.readSectorAsSet(record));

    const std::uint64_t expectedLba = c.expected == Path::chs ? lbaOfChs(c.chs) : c.lba;
    EXPECT_EQ(markOf(recordData(std::span<const std::uint8_t>(record))), expectedLba);
    // The marks cannot separate the paths in the rows with 0/0/1 and LBA 0, where both addresses
    // name sector 0. There the counts decide, and the total of two rules out a reset, a retry or a
    // second presence test.
    EXPECT_EQ(log.count(kDiskInterrupt, kDiskExtensionsCheck), 1u);
    EXPECT_EQ(log.count(kDiskInterrupt, kDiskRead), c.expected == Path::chs ? 1u : 0u);
    EXPECT_EQ(log.count(kDiskInterrupt, kDiskExtendedRead), c.expected == Path::lba ? 1u : 0u);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.all()[0].function(), kDiskExtensionsCheck) << "the presence test comes first";
    EXPECT_EQ(log.all()[0].in.bx, 0x55AA);
    EXPECT_EQ(platform::lowByte(log.all()[0].in.dx), 0x80);
  }
}

// The drive has the extensions, but cylinder 300 and LBA 12345 are both under the "over 8G"
// thresholds, so the read goes by CHS. The C/H/S names sector 302882, not 12345, so the mark also
// shows that the LBA was ignored.
TEST_F(IplDiskAccess, ACHSTransferPassesTheHeaderBytesAndTheSlotsSectorImage) {
  const Chs chs{300, 7, 42};
  markSector(image_, lbaOfChs(chs));
  IplTestMachine machine({setup(Presence::full)});
  machine.setByte(v2::int13Extension, kInt13ExtensionOver8G);
  SectorRecordBytes record = recordNaming(chs, 12345);
  ASSERT_TRUE(machine.readSectorAsSet(record));

  const std::vector<BiosCall> reads = machine.pc().calls().of(kDiskInterrupt, kDiskRead);
  ASSERT_EQ(reads.size(), 1u);
  const Registers& in = reads[0].in;
  EXPECT_EQ(platform::lowByte(in.ax), 1) << "one sector";
  // INT 13h takes the low eight cylinder bits in CH, the sector in the low six bits of CL and the
  // two high cylinder bits above it. Cylinder 300 is 12Ch and sector 42 is 2Ah, so CX is 2C6Ah.
  EXPECT_EQ(in.cx, packChsCx(chs));
  EXPECT_EQ(platform::highByte(in.dx), chs.head);
  EXPECT_EQ(platform::lowByte(in.dx), 0x80);
  EXPECT_EQ(in.es, kIplSeg);
  EXPECT_EQ(in.bx, v2::SlotData);
  EXPECT_EQ(markOf(recordData(std::span<const std::uint8_t>(record))), lbaOfChs(chs));
}

TEST_F(IplDiskAccess, AnExtendedTransferFillsTheOnePacketAndWritesWithFlagsZero) {
  IplTestMachine machine({setup(Presence::full)});
  machine.setByte(v2::int13Extension, 1);
  const std::uint32_t lba = 0x00FF0010;
  SectorRecordBytes record = recordNaming(Chs{0, 0, 1}, lba);
  // Neighbouring bytes differ by 7 modulo 256, so a transfer that starts a byte off or drops a
  // byte cannot match the record when the sector is compared below.
  for (std::size_t i = 0; i < kSectorBytes; ++i) {
    record[kRecordDataOffset + i] = static_cast<std::uint8_t>(i * 7);
  }
  ASSERT_TRUE(machine.writeSectorAsSet(record));

  const std::vector<BiosCall> writes = machine.pc().calls().of(kDiskInterrupt, kDiskExtendedWrite);
  ASSERT_EQ(writes.size(), 1u);
  const Registers& in = writes[0].in;
  EXPECT_EQ(platform::lowByte(in.ax), 0) << "write flags";
  EXPECT_EQ(platform::lowByte(in.dx), 0x80);
  EXPECT_EQ(in.ds, kIplSeg);
  EXPECT_EQ(in.si, v2::DiskAddressPacket);
  // A log entry carries registers, not memory, so the packet is read from the segment after the
  // call. Its numbers are little-endian: LBA 00FF0010h appears as 10 00 FF 00.
  const std::vector<std::uint8_t> packet = machine.pc().read(kIplSeg, v2::DiskAddressPacket, 16);
  // Size, reserved, count 1, buffer offset and segment, LBA, upper LBA 0.
  const std::vector<std::uint8_t> expected = {
      0x10, 0x00, 0x01, 0x00, platform::lowByte(v2::SlotData), platform::highByte(v2::SlotData),
      platform::lowByte(kIplSeg), platform::highByte(kIplSeg), 0x10, 0x00, 0xFF, 0x00, 0, 0, 0, 0};
  EXPECT_EQ(packet, expected);
  EXPECT_EQ(machine.pc().calls().count(kDiskInterrupt, kDiskWrite), 0u);

  // Reading the image directly, not through the machine, shows that the data reached the disk and
  // not merely the slot.
  const std::vector<std::uint8_t> written = image_.readSector(lba);
  EXPECT_TRUE(std::equal(written.begin(), written.end(), record.begin() + kRecordDataOffset));
}

TEST_F(IplDiskAccess, ACHSWriteGoesToTheRecordedAddress) {
  IplTestMachine machine({setup(Presence::full)});
  machine.setByte(v2::int13Extension, kInt13ExtensionOver8G);
  const Chs chs{2, 1, 5};
  // 2/1/5 is sector (2 * 16 + 1) * 63 + 4 = 2083, while the header's LBA says 999. The write must
  // change the first and leave the second at zero.
  SectorRecordBytes record = recordNaming(chs, 999);
  record[kRecordDataOffset] = 0x5A;
  ASSERT_TRUE(machine.writeSectorAsSet(record));
  EXPECT_EQ(machine.pc().calls().count(kDiskInterrupt, kDiskWrite), 1u);
  EXPECT_EQ(image_.readSector(lbaOfChs(chs))[0], 0x5A);
  EXPECT_EQ(image_.readSector(999)[0], 0x00);
}

// Through the harness: slotTransfer and the two transfers at and below the
// limit, the tool's and the boot one.
TEST_F(IplDiskAccess, ASlotAtTheLimitIsRefusedWithoutABiosCallAndOneBelowIsTransferred) {
  markSector(image_, 0);
  for (const std::uint16_t limit : {std::uint16_t{0x5780}, std::uint16_t{0xF000}}) {
    for (const char* routine : {"slotTransfer", "chsTransfer", "lbaTransfer"}) {
      SCOPED_TRACE(std::string(routine) + " under limit " + std::to_string(limit));
      // slotTransfer chooses the path itself and gives a result word in AX. The other two are each
      // bound to one path and are checked by carry alone, with the BIOS function handed to them in
      // AH.
      const bool extended = std::string(routine) == "lbaTransfer";
      const bool resultWord = std::string(routine) == "slotTransfer";
      const std::uint8_t function = extended ? kDiskExtendedRead : kDiskRead;
      const std::vector<std::string> returned = resultWord ? std::vector<std::string>{"ax"}
                                                           : std::vector<std::string>{};
      IplTestMachine machine({setup(Presence::full)});
      machine.setByte(v2::int13Extension, kInt13ExtensionOver8G);  // slotTransfer by CHS
      machine.setWord(v2::SlotLimit, limit);
      // This slot ends exactly at the limit, so it is the last one that may be used. Both slots
      // get a record for sector 0 with zeroed data, so a changed data byte means that a transfer
      // took place.
      const auto below = static_cast<std::uint16_t>(limit - kSectorRecordBytes);
      for (const std::uint16_t slot : {limit, below}) {
        machine.pc().write(kIplSeg, slot, recordNaming(Chs{0, 0, 1}, 0));
      }

      Registers in;
      in.si = limit;
      in.ax = platform::makeWord(function, 0x00);
      in.bx = 0x1111;
      const platform::RunResult refused = machine.callRoutine(routine, in, returned);
      EXPECT_TRUE(refused.registers.flags & platform::kCarryFlag);
      if (resultWord) {
        // The high byte is 1, as after a failed BIOS transfer. Only SlotOverflow tells a refused
        // slot from a disk error.
        EXPECT_EQ(refused.registers.ax, 0x0100);
      }
      EXPECT_EQ(machine.byteAt(v2::SlotOverflow), 1);
      EXPECT_EQ(machine.pc().calls().size(), 0u) << "no BIOS call, not even the presence test";
      EXPECT_EQ(machine.byteAt(static_cast<std::uint16_t>(limit + kRecordDataOffset)), 0);

      // Cleared by hand so that the zero expected after the second call shows that a permitted
      // slot does not raise the mark.
      machine.setByte(v2::SlotOverflow, 0);
      in.si = below;
      const platform::RunResult done = machine.callRoutine(routine, in, returned);
      EXPECT_FALSE(done.registers.flags & platform::kCarryFlag);
      if (resultWord) {
        EXPECT_EQ(done.registers.ax, 0x0000);
      }
      EXPECT_EQ(machine.byteAt(v2::SlotOverflow), 0);
      // The count covers both calls; as the refused one made none, the single transfer belongs to
      // the slot below the limit. The data then begins with 'L', the first byte of the mark in
      // sector 0.
      EXPECT_EQ(machine.pc().calls().count(kDiskInterrupt, function), 1u);
      EXPECT_EQ(machine.byteAt(static_cast<std::uint16_t>(below + kRecordDataOffset)), 'L');
    }
  }
}

TEST_F(IplDiskAccess, AFailedTransferGivesHighByteOneAfterOneCallWithoutRetryOrReset) {
  for (const std::uint8_t option : {std::uint8_t{0}, std::uint8_t{1}}) {
    SCOPED_TRACE(option == 0 ? "by CHS" : "by LBA");
    DriveSpec drive = setup(Presence::full);
    // The fault sits on sector 0, which 0/0/1 and LBA 0 both name, so the same record fails on
    // either path.
    drive.faults.push_back({platform::FaultKind::readSector, 0});
    IplTestMachine machine({drive});
    machine.setByte(v2::int13Extension, option);
    SectorRecordBytes record = recordNaming(Chs{0, 0, 1}, 0);
    EXPECT_FALSE(machine.readSectorAsSet(record));
    EXPECT_EQ(platform::highByte(machine.wordAt(v2::ReadResult)), 0x01);
    EXPECT_EQ(machine.pc().calls().size(), 2u) << "the presence test and one transfer";
    // Function 00h of INT 13h is the disk reset.
    EXPECT_EQ(machine.diskCalls(0x00), 0u);
    EXPECT_EQ(machine.byteAt(v2::SlotOverflow), 0) << "a BIOS failure is no overflow";
  }
}

TEST_F(IplDiskAccess, ThePresenceTestAnswersAndKeepsEveryRegister) {
  for (const Presence presence : {Presence::full, Presence::absent}) {
    IplTestMachine machine({setup(presence)});
    Registers in;
    in.ax = 0x1234;
    in.bx = 0x5678;
    in.cx = 0x9ABC;
    // DL holds the drive, 80h; DH and the other registers get distinct values, so that a register
    // the routine disturbs does not go unnoticed among zeros.
    in.dx = 0xDE80;
    const platform::RunResult result = machine.callRoutine("extensionsPresent", in);
    EXPECT_EQ((result.registers.flags & platform::kCarryFlag) != 0, presence == Presence::absent);
  }
  platform::BiosCallLog ownLog;
  IplTestMachine machine({setup(Presence::full)});
  answerPresenceWithoutPacketAccess(machine, ownLog);
  Registers in;
  in.dx = 0x0080;
  const platform::RunResult result = machine.callRoutine("extensionsPresent", in);
  EXPECT_TRUE(result.registers.flags & platform::kCarryFlag) << "AA55h without CX bit 0 is absent";
  Registers absentDrive;
  absentDrive.dx = 0x0081;
  EXPECT_TRUE(machine.callRoutine("extensionsPresent", absentDrive).registers.flags & platform::kCarryFlag);
}

TEST_F(IplDiskAccess, UseLbaAnswersInCarryAndAsksAfreshEachTime) {
  IplTestMachine machine({setup(Presence::full)});
  machine.setByte(v2::int13Extension, kInt13ExtensionOver8G);
  // SI points at a record in the slot list. Both records have LBA 50, so the cylinder alone, 1023
  // and then 3, turns the answer from LBA to CHS.
  machine.pc().write(kIplSeg, v2::SlotList, recordNaming(Chs{1023, 0, 1}, 50));
  Registers in;
  in.si = v2::SlotList;
  in.ax = 0x7777;
  EXPECT_TRUE(machine.callRoutine("useLba", in).registers.flags & platform::kCarryFlag);
  machine.pc().write(kIplSeg, v2::SlotList, recordNaming(Chs{3, 0, 1}, 50));
  EXPECT_FALSE(machine.callRoutine("useLba", in).registers.flags & platform::kCarryFlag);
  // Two questions for two decisions: the presence answer is not remembered from one call to the
  // next.
  EXPECT_EQ(machine.pc().calls().count(kDiskInterrupt, kDiskExtensionsCheck), 2u);
  EXPECT_EQ(machine.pc().calls().size(), 2u) << "the decision asks nothing but the presence";
}

}  // namespace
}  // namespace kavrex::test

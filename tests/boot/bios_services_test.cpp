// The BIOS services as the boot code reaches them: INT 10h, 13h, 15h, 16h
// called from emulated code with chosen registers, replies in registers,
// flags and memory, and every call in the log.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "common/bios_console_calls.hpp"
#include "platform/bios/bios_disk.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/pc/pc.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::platform {
namespace {

constexpr std::uint16_t kStubSegment = 0x4000;
constexpr std::uint16_t kDataSegment = 0x5000;
constexpr std::uint64_t kImageSectors = 2048;

std::vector<std::uint8_t> filled(std::uint8_t value) { return std::vector<std::uint8_t>(512, value); }

class BiosServices : public ::testing::Test {
 protected:
  BiosServices() : BiosServices(0) {}
  // With a second hard disk (81h) of that many sectors, sparse.
  explicit BiosServices(std::uint64_t secondDiskSectors)
      : image_(dir_ / "disk.img", kImageSectors),
        drives_(config(secondDiskSectors), stderr),
        disk_(drives_),
        pc_(disk_) {}

  DriveConfig config(std::uint64_t secondDiskSectors) {
    for (std::uint64_t lba = 0; lba < 4; ++lba) image_.writeSector(lba, filled(static_cast<std::uint8_t>(0xA0 + lba)));
    image_.writeSector(1000, filled(0x5E));
    DriveConfig drives;
    DriveSpec disk;
    disk.path = image_.path().string();
    drives.hardDisks.push_back(disk);
    if (secondDiskSectors > 0) {
      second_.emplace(dir_ / "second.img", secondDiskSectors);
      disk.path = second_->path().string();
      drives.hardDisks.push_back(disk);
    }
    return drives;
  }

  // A disk address packet at kDataSegment:0000.
  void placePacket(std::uint8_t size, std::uint16_t count, std::uint16_t offset,
                   std::uint16_t segment, std::uint64_t lba) {
    pc_.write8(kDataSegment, kPacket, size);
    pc_.write8(kDataSegment, kPacket + 1, 0);
    pc_.write16(kDataSegment, kPacket + 2, count);
    pc_.write16(kDataSegment, kPacket + 4, offset);
    pc_.write16(kDataSegment, kPacket + 6, segment);
    pc_.write32(kDataSegment, kPacket + 8, static_cast<std::uint32_t>(lba));
    pc_.write32(kDataSegment, kPacket + 12, static_cast<std::uint32_t>(lba >> 32));
  }
  // 42h or 43h of one sector between `lba` and kDataSegment:0200.
  Registers packetCall(std::uint16_t ax, std::uint8_t drive, std::uint64_t lba) {
    placePacket(0x10, 1, 0x0200, kDataSegment, lba);
    return call(0x13, Registers{.ax = ax, .dx = drive, .si = kPacket, .ds = kDataSegment});
  }

  // int <number> / retf, called far with the registers given.
  RunResult callInt(std::uint8_t number, Registers in) {
    pc_.write(kStubSegment, 0, std::vector<std::uint8_t>{0xCD, number, 0xCB});
    return pc_.farCall(kStubSegment, 0, in);
  }
  Registers call(std::uint8_t number, Registers in) {
    const RunResult result = callInt(number, in);
    EXPECT_EQ(result.reason, StopReason::returned) << result.error;
    return result.registers;
  }
  static bool carry(const Registers& r) { return (r.flags & kCarryFlag) != 0; }

  static constexpr std::uint16_t kPacket = 0x0000;

  test::TempDir dir_;
  test::DiskImage image_;
  std::optional<test::DiskImage> second_;
  DriveMap drives_;
  BiosDisk disk_;
  Pc pc_;
};

TEST_F(BiosServices, VideoDrivesTheScreenModel) {
  Registers mode = call(0x10, Registers{.ax = 0x0F00, .bx = 0x1234});
  EXPECT_EQ(mode.ax, 0x5003);  // AH = 80 columns, AL = mode 03h
  EXPECT_EQ(mode.bx, 0x0034);  // BH = page 0, BL kept

  call(0x10, Registers{.ax = 0x0E41});  // teletype 'A'
  call(0x10, Registers{.ax = 0x0200, .bx = 0x0000, .dx = 0x1104});  // page 0, row 17, col 4
  call(0x10, Registers{.ax = 0x0E42});
  call(0x10, Registers{.ax = 0x0200, .bx = 0x0100, .dx = 0x0000});  // page 1: not this screen
  call(0x10, Registers{.ax = 0x0100, .cx = 0x2100});
  const Registers cursor = call(0x10, Registers{.ax = 0x0300});
  EXPECT_EQ(cursor.dx, 0x1105);
  EXPECT_EQ(cursor.cx, 0x2100);
  EXPECT_EQ(pc_.video().row(0).substr(0, 2), "A ");
  EXPECT_EQ(pc_.video().row(17).substr(0, 6), "    B ");
  EXPECT_FALSE(pc_.video().cursorVisible());

  const Registers modeSet = call(0x10, Registers{.ax = 0x0003});  // set mode 03h
  EXPECT_EQ(modeSet.ax, 0x0030);  // AL as SeaBIOS answers a text mode set
  EXPECT_EQ(pc_.video().text(), "");
  EXPECT_EQ(pc_.video().cursorRow(), 0);
  EXPECT_TRUE(pc_.video().cursorVisible());

  // A function this screen does not offer changes nothing and is logged.
  const Registers in{.ax = 0x0941, .bx = 0x0007, .cx = 0x0001};
  const Registers out = call(0x10, in);
  EXPECT_EQ(out.ax, in.ax);
  EXPECT_EQ(out.bx, in.bx);
  EXPECT_EQ(out.cx, in.cx);
  EXPECT_EQ(pc_.calls().count(0x10, 0x09), 1u);
  EXPECT_EQ(pc_.video().text(), "");
}

TEST_F(BiosServices, KeyboardGivesKeysShiftAndStopsWhenTheScriptRunsDry) {
  Registers empty = call(0x16, Registers{.ax = 0x0100});
  EXPECT_NE(empty.flags & kZeroFlag, 0);

  pc_.keyboard().push(keys::withShift(keys::forCharacter('a')));  // Shift+A
  pc_.keyboard().push(keys::up);
  Registers waiting = call(0x16, Registers{.ax = 0x0100});
  EXPECT_EQ(waiting.flags & kZeroFlag, 0);
  EXPECT_EQ(waiting.ax, 0x1E41);
  EXPECT_EQ(call(0x16, Registers{.ax = 0x0000}).ax, 0x1E41);
  EXPECT_NE(call(0x16, Registers{.ax = 0x0200}).ax & 0x03, 0);  // Shift with that key
  EXPECT_EQ(call(0x16, Registers{.ax = 0x0000}).ax, 0x4800);
  EXPECT_EQ(call(0x16, Registers{.ax = 0x0200}).ax & 0x03, 0);

  const RunResult dry = callInt(0x16, Registers{.ax = 0x0000});
  EXPECT_EQ(dry.reason, StopReason::keyWaitEmpty);
  EXPECT_NE(dry.error.find("4000:0000"), std::string::npos) << dry.error;
  EXPECT_EQ(pc_.calls().count(kKeyboardInterrupt, kKeyboardRead), 3u);
}

TEST_F(BiosServices, WaitRecordsMicrosecondsOrIsAbsent) {
  Registers waited = call(0x15, Registers{.ax = 0x8600, .cx = 0x0010, .dx = 0x0000});
  EXPECT_FALSE(carry(waited));
  call(0x15, Registers{.ax = 0x8600, .cx = 0x0030, .dx = 0x0000});
  EXPECT_EQ(pc_.wait().waits_us(), (std::vector<std::uint32_t>{1'048'576, 3'145'728}));

  pc_.wait().setAbsent(true);
  Registers absent = call(0x15, Registers{.ax = 0x8600, .cx = 0x0010});
  EXPECT_TRUE(carry(absent));
  EXPECT_EQ(absent.ax >> 8, 0x86);
  Registers other = call(0x15, Registers{.ax = 0x8800});
  EXPECT_TRUE(carry(other));
  EXPECT_EQ(other.ax >> 8, 0x86);
  EXPECT_EQ(pc_.wait().waits_us().size(), 2u);
  EXPECT_EQ(pc_.calls().count(kSystemInterrupt, kSystemWait), 3u);
}

TEST_F(BiosServices, ChsReadAndWriteMoveSectorsThroughEsBx) {
  Registers read = call(0x13, Registers{.ax = 0x0202, .bx = 0x0100, .cx = 0x0002, .dx = 0x0080,
                                        .es = kDataSegment});
  EXPECT_FALSE(carry(read));
  EXPECT_EQ(read.ax, 0x0002);  // AH = 0, AL = sectors moved
  EXPECT_EQ(pc_.read(kDataSegment, 0x0100, 512), filled(0xA1));
  EXPECT_EQ(pc_.read(kDataSegment, 0x0300, 512), filled(0xA2));

  pc_.write(kDataSegment, 0x0100, filled(0x77));
  Registers write = call(0x13, Registers{.ax = 0x0301, .bx = 0x0100, .cx = 0x0003, .dx = 0x0080,
                                         .es = kDataSegment});
  EXPECT_FALSE(carry(write));
  EXPECT_EQ(image_.readSector(2), filled(0x77));

  Registers absent = call(0x13, Registers{.ax = 0x0201, .bx = 0x0100, .cx = 0x0001, .dx = 0x0081,
                                          .es = kDataSegment});
  EXPECT_TRUE(carry(absent));
  EXPECT_NE(absent.ax >> 8, 0);
}

TEST_F(BiosServices, ABufferPastTheEndOfMemoryIsRefusedUntouched) {
  // FFFF:FF00 is 1 MiB - 16 + FF00h: a sector there would run past 10FFEFh.
  pc_.write(0xF000, 0xFE00, filled(0x11));
  Registers chs = call(0x13, Registers{.ax = 0x0201, .bx = 0xFF00, .cx = 0x0001, .dx = 0x0080,
                                       .es = 0xFFFF});
  EXPECT_TRUE(carry(chs));
  EXPECT_EQ(chs.ax >> 8, 0x09);
  EXPECT_EQ(pc_.read(0x0000, 0x0000, 16), std::vector<std::uint8_t>(16, 0x00));  // no wrap-around write
  EXPECT_EQ(pc_.read(0xF000, 0xFE00, 512), filled(0x11));
}

TEST_F(BiosServices, ExtensionsCheckAndPacketTransfers) {
  Registers check = call(0x13, Registers{.ax = 0x4100, .bx = 0x55AA, .dx = 0x0080});
  EXPECT_FALSE(carry(check));
  EXPECT_EQ(check.bx, 0xAA55);
  EXPECT_NE(check.cx & 0x0001, 0);

  // Packet at 5000:0000: size 10h, count 1, buffer 5000:0200, LBA 1000.
  const std::uint16_t packet = kPacket;
  placePacket(0x10, 1, 0x0200, kDataSegment, 1000);
  Registers read = call(0x13, Registers{.ax = 0x4200, .dx = 0x0080, .si = packet, .ds = kDataSegment});
  EXPECT_FALSE(carry(read));
  EXPECT_EQ(pc_.read(kDataSegment, 0x0200, 512), filled(0x5E));

  pc_.write(kDataSegment, 0x0200, filled(0x3C));
  placePacket(0x18, 1, 0x0200, kDataSegment, 1001);  // a larger packet is fine
  Registers write = call(0x13, Registers{.ax = 0x4300, .dx = 0x0080, .si = packet, .ds = kDataSegment});
  EXPECT_FALSE(carry(write));
  EXPECT_EQ(image_.readSector(1001), filled(0x3C));

  placePacket(0x0F, 1, 0x0200, kDataSegment, 1000);
  Registers small = call(0x13, Registers{.ax = 0x4200, .dx = 0x0080, .si = packet, .ds = kDataSegment});
  EXPECT_TRUE(carry(small));
  EXPECT_EQ(small.ax >> 8, 0x01);

  placePacket(0x10, 2, 0x0200, kDataSegment, kImageSectors - 1);  // the second sector is past the end
  Registers beyond = call(0x13, Registers{.ax = 0x4200, .dx = 0x0080, .si = packet, .ds = kDataSegment});
  EXPECT_TRUE(carry(beyond));
  EXPECT_LT(pc_.read16(kDataSegment, packet + 2), 2);  // the packet tells what moved

  placePacket(0x10, 1, 0xFF00, 0xFFFF, 0);
  Registers wrap = call(0x13, Registers{.ax = 0x4200, .dx = 0x0080, .si = packet, .ds = kDataSegment});
  EXPECT_TRUE(carry(wrap));
  EXPECT_EQ(wrap.ax >> 8, 0x09);
  EXPECT_EQ(pc_.calls().count(0x13, 0x41), 1u);
  EXPECT_EQ(pc_.calls().count(0x13, 0x42), 4u);
}

// The packet's LBA is 64 bits wide. A start past the end fails as SeaBIOS
// answers it, however much of it lies in the upper half: carry, AH = 01h,
// nothing moved, the packet as it was. Cut to its lower half, each of these
// would reach a sector of the disk.
TEST_F(BiosServices, APacketPastTheEndIsRefusedWhateverItsUpperHalf) {
  const std::vector<std::uint8_t> before = pc_.read(kDataSegment, 0x0200, 512);
  for (const std::uint64_t lba : {(1ull << 32) + 1000, (1ull << 63) + 1000, ~0ull}) {
    for (const std::uint16_t ax : {std::uint16_t{0x4200}, std::uint16_t{0x4300}}) {
      const Registers out = packetCall(ax, 0x80, lba);
      EXPECT_TRUE(carry(out)) << std::hex << ax << " LBA " << lba;
      EXPECT_EQ(out.ax >> 8, 0x01) << std::hex << ax << " LBA " << lba;
      EXPECT_EQ(pc_.read16(kDataSegment, kPacket + 2), 1) << "the count as it was";
    }
  }
  EXPECT_EQ(pc_.read(kDataSegment, 0x0200, 512), before);
  EXPECT_EQ(image_.readSector(1000), filled(0x5E));
}

// A disk past 2 TiB: the upper half of the LBA picks the sector.
class BiosServicesOnAHugeDisk : public BiosServices {
 protected:
  static constexpr std::uint64_t kPastFourGiSectors = (1ull << 32) + 16;
  BiosServicesOnAHugeDisk() : BiosServices(kPastFourGiSectors) {}
};

TEST_F(BiosServicesOnAHugeDisk, APacketReachesSectorsPastTheFirstFourGiSectors) {
  second_->writeSector((1ull << 32) + 5, filled(0x45));
  second_->writeSector(5, filled(0x05));
  const Registers read = packetCall(0x4200, 0x81, (1ull << 32) + 5);
  EXPECT_FALSE(carry(read));
  EXPECT_EQ(pc_.read(kDataSegment, 0x0200, 512), filled(0x45));

  pc_.write(kDataSegment, 0x0200, filled(0x77));
  const Registers write = packetCall(0x4300, 0x81, (1ull << 32) + 7);
  EXPECT_FALSE(carry(write));
  EXPECT_EQ(second_->readSector((1ull << 32) + 7), filled(0x77));
  EXPECT_EQ(second_->readSector(7), filled(0x00));
}

TEST_F(BiosServices, APacketReadTo7C00ThenAJumpThereIsAHandOff) {
  // Packet at 5000:0000: one sector, LBA 1000, to 0000:7C00.
  pc_.write(kDataSegment, 0x0000,
            std::vector<std::uint8_t>{0x10, 0, 1, 0, 0x00, 0x7C, 0x00, 0x00, 0xE8, 0x03, 0, 0, 0, 0, 0, 0});
  // int 13h / jmp 0000:7C00
  pc_.write(kStubSegment, 0, std::vector<std::uint8_t>{0xCD, 0x13, 0xEA, 0x00, 0x7C, 0x00, 0x00});
  const RunResult result =
      pc_.farCall(kStubSegment, 0, Registers{.ax = 0x4200, .dx = 0x0080, .si = 0x0000, .ds = kDataSegment});
  EXPECT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(result.registers.ip, 0x7C00);
  EXPECT_EQ(pc_.read(0x0000, 0x7C00, 512), filled(0x5E));
}

TEST_F(BiosServices, ParametersResetAndUnknownFunctions) {
  Registers parameters = call(0x13, Registers{.ax = 0x0800, .dx = 0x0080});
  EXPECT_FALSE(carry(parameters));
  EXPECT_EQ(parameters.ax >> 8, 0);
  EXPECT_EQ(parameters.dx & 0xFF, 1);       // DL = one hard disk
  EXPECT_NE(parameters.cx & 0x3F, 0);       // sectors per track
  Registers absent = call(0x13, Registers{.ax = 0x0800, .cx = 0xFFFF, .dx = 0x0085});
  EXPECT_TRUE(carry(absent));
  EXPECT_EQ(absent.cx, 0) << "a failed parameter query clears CX";
  for (std::uint16_t ax : {std::uint16_t{0x0000}, std::uint16_t{0x1500}, std::uint16_t{0x4800}}) {
    Registers out = call(0x13, Registers{.ax = ax, .dx = 0x0080});
    EXPECT_TRUE(carry(out)) << std::hex << ax;
    EXPECT_EQ(out.ax >> 8, 0x01) << std::hex << ax;
  }
  const BiosCall& last = pc_.calls().all().back();
  EXPECT_EQ(last.interrupt, 0x13);
  EXPECT_EQ(last.function(), 0x48);
  EXPECT_TRUE(last.carry());
  EXPECT_EQ(last.in.dx, 0x0080);
}

}  // namespace
}  // namespace kavrex::platform

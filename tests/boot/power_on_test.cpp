// Power-on from a drive: the boot sector runs as under a BIOS, its screen,
// port E9h bytes and BIOS calls are seen, a boot sector that is not one is
// not started, and a loader's jump into a sector it loaded to 0000:7C00 is
// seen as the hand-off.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/bios_console_calls.hpp"
#include "common/bios_disk_calls.hpp"
#include "platform/pc/pc.hpp"
#include "tests/boot/image_pc.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::platform {
namespace {

constexpr std::uint64_t kImageSectors = 8192;
constexpr std::uint32_t kPartitionLba = 2048;

TEST(PowerOn, ABootSectorPrintsReadsASectorAndEchoesKeys) {
  test::TempDir dir;
  test::DiskImage image(dir / "disk.img", kImageSectors);
  image.installMbrCode(test::loadFixture("fixture_mbr"));
  image.writeSector(1, std::vector<std::uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
  test::ImagePc machine({&image});
  Pc& pc = machine.pc;
  pc.keyboard().pushText("aA");

  const RunResult result = pc.powerOn(0x80);

  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  const std::string expected =
      "fixture MBR dl=80\n"
      "lba1=00 11 22 33 44 55 66 77\n"
      "key scan=1E char=61 shift=00 'a'\n"
      "key scan=1E char=41 shift=02 'A'";
  EXPECT_EQ(pc.video().text(), expected);
  std::string portExpected;
  for (char c : expected) {
    if (c == '\n') portExpected += '\r';
    portExpected += c;
  }
  EXPECT_EQ(pc.debugPort(), portExpected + "\r\n");
  EXPECT_EQ(pc.video().cursorRow(), 4);
  EXPECT_EQ(pc.video().cursorColumn(), 0);

  const BiosCallLog& calls = pc.calls();
  ASSERT_EQ(calls.count(kDiskInterrupt, kDiskRead), 1u);
  const BiosCall read = calls.of(kDiskInterrupt, kDiskRead).front();
  EXPECT_EQ(read.in.cx, 0x0002);
  EXPECT_EQ(read.in.dx & 0xFF, 0x80);
  EXPECT_FALSE(read.carry());
  EXPECT_EQ(calls.count(kVideoInterrupt, kVideoGetMode), 1u);  // clearScreen: get mode, then set it
  EXPECT_EQ(calls.count(kVideoInterrupt, kVideoSetMode), 1u);
  EXPECT_EQ(calls.count(kKeyboardInterrupt, kKeyboardRead), 3u);  // two keys, then the wait with none left
  EXPECT_EQ(calls.count(kKeyboardInterrupt, kKeyboardShifts), 2u);
  EXPECT_FALSE(pc.handOffRegisters());
}

TEST(PowerOn, TheBootSectorStartsWithTheBiosRegisters) {
  test::TempDir dir;
  test::DiskImage image(dir / "disk.img", kImageSectors);
  // A boot sector that halts at once, to see the registers it was given.
  std::vector<std::uint8_t> sector(512, 0);
  sector[0] = 0xF4;  // hlt
  sector[510] = 0x55;
  sector[511] = 0xAA;
  image.writeSector(0, sector);
  test::ImagePc machine({&image});

  const RunResult result = machine.pc.powerOn(0x80);
  ASSERT_EQ(result.reason, StopReason::halted) << result.error;
  EXPECT_NE(result.error.find("0000:7C00"), std::string::npos) << result.error;
  const Registers& r = result.registers;
  EXPECT_EQ(r.dx & 0xFF, 0x80);
  EXPECT_EQ(r.cs, 0x0000);
  EXPECT_EQ(r.ip, 0x7C01);  // past the HLT
  EXPECT_EQ(r.ss, 0x0000);
  EXPECT_EQ(r.sp, 0x7C00);
  EXPECT_NE(r.flags & kInterruptFlag, 0);
  EXPECT_EQ(machine.pc.read(0x0000, 0x7C00, 512), sector);
}

TEST(PowerOn, TheBudgetBoundsTheWorkBetweenTwoKeys) {
  test::TempDir dir;
  test::DiskImage image(dir / "disk.img", kImageSectors);
  // About a thousand instructions, then a key wait, over and over.
  std::vector<std::uint8_t> sector(512, 0);
  const std::vector<std::uint8_t> code = {
      0xB9, 0xE8, 0x03,  // mov cx, 1000
      0xE2, 0xFE,        // loop $
      0xB4, 0x00,        // mov ah, 0
      0xCD, 0x16,        // int 16h
      0xEB, 0xF5,        // jmp 7C00h
  };
  std::copy(code.begin(), code.end(), sector.begin());
  sector[510] = 0x55;
  sector[511] = 0xAA;
  image.writeSector(0, sector);
  test::ImagePc machine({&image});
  machine.pc.setInstructionBudget(2500);
  machine.pc.keyboard().pushText("abcde");  // five keys: twice the budget in all

  const RunResult result = machine.pc.powerOn(0x80);
  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_EQ(machine.pc.calls().count(kKeyboardInterrupt, kKeyboardRead), 6u);

  machine.pc.setInstructionBudget(900);  // less than the work before the first key
  EXPECT_EQ(machine.pc.powerOn(0x80).reason, StopReason::budgetExhausted);
}

TEST(PowerOn, WhatIsNotABootSectorIsNotStarted) {
  test::TempDir dir;
  test::DiskImage image(dir / "disk.img", kImageSectors);
  std::vector<std::uint8_t> notBootable(512, 0);
  notBootable[0] = 0xCD;  // int 21h: would stop the run if it were started
  notBootable[1] = 0x21;
  image.writeSector(0, notBootable);
  test::ImagePc machine({&image});

  const RunResult blank = machine.pc.powerOn(0x80);
  EXPECT_EQ(blank.reason, StopReason::noBootSignature);
  EXPECT_NE(blank.error.find("lacks the signature 55h AAh"), std::string::npos) << blank.error;
  EXPECT_NE(blank.error.find("80h"), std::string::npos) << blank.error;

  const RunResult absent = machine.pc.powerOn(0x81);
  EXPECT_EQ(absent.reason, StopReason::noBootSignature);
  EXPECT_NE(absent.error.find("drive 81h could not be read"), std::string::npos) << absent.error;
  EXPECT_TRUE(machine.pc.calls().all().empty());  // nothing ran
}

class HandOff : public ::testing::Test {
 protected:
  HandOff() : image_(dir_ / "disk.img", kImageSectors) {
    image_.installMbrCode(test::loadFixture("fixture_chain"));
    // Ending on a cylinder boundary (head 15, sector 63) keeps the geometry
    // at 16 heads: like QEMU, the PC takes it from the first entry's end.
    image_.setPrimary(1, test::PrimarySpec{.type = 0x06, .startLba = kPartitionLba,
                                           .sizeSectors = 6 * 1008 - kPartitionLba, .active = true});
    image_.placeBootSector(kPartitionLba, test::fixturePbr(0x80, 0x00));
  }
  test::TempDir dir_;
  test::DiskImage image_;
};

TEST_F(HandOff, AJumpIntoTheLoadedBootSectorEndsTheRun) {
  test::ImagePc machine({&image_});
  const RunResult result = machine.pc.powerOn(0x80);

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_TRUE(result.error.empty());
  const Registers& r = result.registers;
  EXPECT_EQ(r.cs, 0x0000);
  EXPECT_EQ(r.ip, 0x7C00);
  EXPECT_EQ(r.dx & 0xFF, 0x80);
  EXPECT_EQ(r.si, 0x0600 + 0x1BE + 16);  // the second entry of the moved table
  EXPECT_EQ(r.ds, 0x0000);
  ASSERT_TRUE(machine.pc.handOffRegisters());
  EXPECT_EQ(*machine.pc.handOffRegisters(), r);
  EXPECT_EQ(machine.pc.handOffSector(), (BootSectorLoad{0x80, kPartitionLba}));  // read by C/H/S
  EXPECT_EQ(machine.pc.read(0x0000, 0x7C00, 512), image_.readSector(kPartitionLba));
  EXPECT_EQ(machine.pc.video().text(), "chain MBR");
  EXPECT_EQ(machine.pc.debugPort(), "chain MBR\r\n");
}

TEST_F(HandOff, TheRunCanGoOnIntoThePartitionBootSector) {
  test::ImagePc machine({&image_});
  machine.pc.setContinueAfterHandOff(true);
  const RunResult result = machine.pc.powerOn(0x80);

  EXPECT_EQ(result.reason, StopReason::halted) << result.error;
  ASSERT_TRUE(machine.pc.handOffRegisters());
  EXPECT_EQ(machine.pc.handOffRegisters()->ip, 0x7C00);
  EXPECT_EQ(machine.pc.handOffRegisters()->dx & 0xFF, 0x80);
  const std::string port = machine.pc.debugPort();
  EXPECT_EQ(port.rfind("chain MBR\r\nPBR lba=00000800 dl=80 si=07CE ds=0000 b24=80 b40=00\r\n", 0), 0u)
      << port;
}

}  // namespace
}  // namespace kavrex::platform

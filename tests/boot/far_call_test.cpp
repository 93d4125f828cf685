// Far calls into a block loaded at a segment: arguments and results through
// the block's variables, DS/ES as the caller chose, the caller's own stack,
// the registers as the entry left them.

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "common/bios_console_calls.hpp"
#include "platform/bios/bios_disk.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/pc/pc.hpp"
#include "tests/support/disk_image.hpp"

namespace kavrex::platform {
namespace {

constexpr std::uint16_t kBlockSegment = 0x2000;
constexpr std::uint16_t kOtherSegment = 0x3000;
// Entry offsets and variables of machine_far_block.
constexpr std::uint16_t kSumEntry = 0x0000;
constexpr std::uint16_t kPrintEntry = 0x0003;
constexpr std::uint16_t kCarryEntry = 0x0006;
constexpr std::uint16_t kOperandA = 0x0100;
constexpr std::uint16_t kOperandB = 0x0102;
constexpr std::uint16_t kSumResult = 0x0104;
constexpr std::uint16_t kCopyTarget = 0x0200;

class FarCall : public ::testing::Test {
 protected:
  FarCall() : drives_(DriveConfig{}, stderr), disk_(drives_), pc_(disk_) {
    const std::vector<std::uint8_t> block = test::loadFixture("machine_far_block");
    pc_.write(kBlockSegment, 0x0000, block);
  }

  DriveMap drives_;
  BiosDisk disk_;
  Pc pc_;
};

TEST_F(FarCall, ResultsComeBackInMemoryAndRegisters) {
  pc_.write16(kBlockSegment, kOperandA, 0x1200);
  pc_.write16(kBlockSegment, kOperandB, 0x0034);
  Registers in;
  in.ds = kBlockSegment;
  in.es = kOtherSegment;
  in.bp = 0x5A5A;
  const RunResult result = pc_.farCall(kBlockSegment, kSumEntry, in);

  ASSERT_EQ(result.reason, StopReason::returned) << result.error;
  EXPECT_TRUE(result.error.empty());
  EXPECT_EQ(pc_.read16(kBlockSegment, kSumResult), 0x1234);
  EXPECT_EQ(pc_.read16(kOtherSegment, kCopyTarget), 0x1234);  // through ES
  const Registers& out = result.registers;
  EXPECT_EQ(out.ax, 0x1234);
  EXPECT_EQ(out.bx, kBlockSegment);        // CS: the block's segment
  EXPECT_EQ(out.cx, kCallerStackSegment);  // SS: the caller's stack, outside the block
  EXPECT_EQ(out.dx, kCallerStackTop - 4);  // SP at entry: the far return address on it
  EXPECT_EQ(out.si, kBlockSegment);        // DS as passed
  EXPECT_EQ(out.di, kOtherSegment);        // ES as passed
  EXPECT_EQ(out.bp, 0x5A5A);               // kept by the entry
  EXPECT_EQ(out.ds, kBlockSegment);
  EXPECT_EQ(out.es, kOtherSegment);
  EXPECT_EQ(out.ss, kCallerStackSegment);
  EXPECT_EQ(out.sp, kCallerStackTop);      // the far return popped its address
}

TEST_F(FarCall, AnEntryCanUseTheBiosAndRepeatedCallsStartAfresh) {
  const char text[] = "far call";
  pc_.write(kOtherSegment, 0x0010,
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text), sizeof text));
  Registers in;
  in.ds = kOtherSegment;
  in.si = 0x0010;
  in.bx = 0x1111;
  in.cx = 0x2222;
  for (int call = 0; call < 2; ++call) {
    const RunResult result = pc_.farCall(kBlockSegment, kPrintEntry, in);
    ASSERT_EQ(result.reason, StopReason::returned) << result.error;
    EXPECT_EQ(result.registers.ax, 8);
    EXPECT_EQ(result.registers.si, 0x0010 + sizeof text);
    EXPECT_EQ(result.registers.bx, 0x1111);
    EXPECT_EQ(result.registers.cx, 0x2222);
  }
  EXPECT_EQ(pc_.video().text(), "far callfar call");
  EXPECT_EQ(pc_.debugPort(), "far callfar call");
  EXPECT_EQ(pc_.calls().count(kVideoInterrupt, kVideoTeletype), 16u);
}

TEST_F(FarCall, FlagsComeBackAsTheEntryLeftThem) {
  const RunResult result = pc_.farCall(kBlockSegment, kCarryEntry, Registers{});
  ASSERT_EQ(result.reason, StopReason::returned) << result.error;
  EXPECT_EQ(result.registers.ax, 0x1234);
  EXPECT_NE(result.registers.flags & kCarryFlag, 0);
}

TEST_F(FarCall, AnEntryThatNeverReturnsEndsWithAnError) {
  // 0000h: jmp $ / 0010h: int 21h
  pc_.write(kOtherSegment, 0x0000, std::vector<std::uint8_t>{0xEB, 0xFE});
  pc_.write(kOtherSegment, 0x0010, std::vector<std::uint8_t>{0xCD, 0x21});
  pc_.setInstructionBudget(500'000);
  const RunResult loop = pc_.farCall(kOtherSegment, 0x0000, Registers{});
  EXPECT_EQ(loop.reason, StopReason::budgetExhausted);
  EXPECT_NE(loop.error.find("3000:0000"), std::string::npos) << loop.error;
  const RunResult dos = pc_.farCall(kOtherSegment, 0x0010, Registers{});
  EXPECT_EQ(dos.reason, StopReason::unknownInterrupt);
  EXPECT_NE(dos.error.find("INT 21h at 3000:0010"), std::string::npos) << dos.error;
}

TEST_F(FarCall, TheTrapIsRestoredWhenTheCodeOverwroteIt) {
  pc_.write8(kReturnTrapSegment, kReturnTrapOffset, 0x90);  // the HLT gone
  const RunResult result = pc_.farCall(kBlockSegment, kCarryEntry, Registers{});
  EXPECT_EQ(result.reason, StopReason::returned) << result.error;
}

}  // namespace
}  // namespace kavrex::platform

// The CPU and memory: how runs stop, port E9h, interrupt routing, registers
// and the 1 MiB wrap. Code is placed as bytes with its mnemonics beside it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/cpu/machine.hpp"

namespace kavrex::platform {
namespace {

constexpr std::uint16_t kCodeSegment = 0x1000;

void startAt(Machine& machine, std::uint16_t segment, std::uint16_t offset,
             const std::vector<std::uint8_t>& code) {
  const std::uint32_t at = linearAddress(segment, offset);
  for (std::size_t i = 0; i < code.size(); ++i) machine.memory()[at + i] = code[i];
  Registers start;
  start.cs = segment;
  start.ip = offset;
  start.ss = 0x0000;
  start.sp = 0x7C00;
  machine.resetCpu();
  machine.setRegisters(start);
}

TEST(Machine, HltEndsTheRunAndPortE9CollectsBytes) {
  Machine machine;
  startAt(machine, kCodeSegment, 0x0000,
          {0xB0, 'o', 0xE6, 0xE9,   // mov al,'o' / out 0E9h,al
           0xB0, 'k', 0xE6, 0xE9,   // mov al,'k' / out 0E9h,al
           0xB0, 'x', 0xE6, 0x80,   // mov al,'x' / out 80h,al (no such port)
           0xF4});                  // hlt
  const RunResult result = machine.run();
  EXPECT_EQ(result.reason, StopReason::halted);
  EXPECT_EQ(machine.debugPort(), "ok");
  EXPECT_NE(result.error.find("1000:000C"), std::string::npos) << result.error;
  EXPECT_EQ(result.registers.ax & 0xFF, 'x');
}

TEST(Machine, FaultsStopWithWhatHappenedAndWhere) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> code;
    StopReason reason;
    const char* errorPart;
  };
  const Case cases[] = {
      {"INT 21h", {0x90, 0xCD, 0x21}, StopReason::unknownInterrupt, "INT 21h at 1000:0021"},
      {"INT 3", {0xCC}, StopReason::unknownInterrupt, "INT 03h at 1000:0020"},
      {"ud2", {0x90, 0x90, 0x0F, 0x0B}, StopReason::invalidInstruction,
       "invalid instruction 0F 0B at 1000:0022"},
      {"divide by zero", {0x31, 0xC9, 0xF7, 0xF1},  // xor cx,cx / div cx
       StopReason::unknownInterrupt, "CPU exception 00h (divide error) at 1000:0022"},
  };
  for (const Case& c : cases) {
    Machine machine;
    startAt(machine, kCodeSegment, 0x0020, c.code);
    const RunResult result = machine.run();
    EXPECT_EQ(result.reason, c.reason) << c.name << ": " << result.error;
    EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << c.name << ": " << result.error;
  }
}

TEST(Machine, AnEndlessLoopSpendsTheBudgetAndStops) {
  Machine machine;
  machine.setInstructionBudget(2'000'000);
  startAt(machine, kCodeSegment, 0x0040, {0xEB, 0xFE});  // jmp $
  const auto begin = std::chrono::steady_clock::now();
  const RunResult result = machine.run();
  const auto spent = std::chrono::steady_clock::now() - begin;
  EXPECT_EQ(result.reason, StopReason::budgetExhausted);
  EXPECT_NE(result.error.find("1000:0040"), std::string::npos) << result.error;
  EXPECT_NE(result.error.find("2000000"), std::string::npos) << result.error;
  EXPECT_LT(spent, std::chrono::seconds(20));  // bounded, not a speed goal

  // The budget is per run: a second run gets it afresh.
  startAt(machine, kCodeSegment, 0x0040, {0x90, 0xF4});  // nop / hlt
  EXPECT_EQ(machine.run().reason, StopReason::halted);
}

TEST(Machine, ServedInterruptsReturnToTheCaller) {
  Machine machine;
  std::vector<std::uint8_t> served;
  machine.setInterruptHandler([&](std::uint8_t number) {
    if (number != 0x10) return false;
    served.push_back(number);
    Registers r = machine.registers();
    r.bx = 0xBEEF;
    setFlag(r, kCarryFlag, true);
    machine.setRegisters(r);
    return true;
  });
  startAt(machine, kCodeSegment, 0x0000,
          {0xCD, 0x10,        // int 10h
           0x72, 0x01,        // jc +1 (over the hlt)
           0xF4,              // hlt
           0xCD, 0x10,        // int 10h
           0xCD, 0x16});      // int 16h: not served
  const RunResult result = machine.run();
  EXPECT_EQ(served.size(), 2u);
  EXPECT_EQ(result.reason, StopReason::unknownInterrupt);
  EXPECT_NE(result.error.find("INT 16h at 1000:0007"), std::string::npos) << result.error;
  EXPECT_EQ(result.registers.bx, 0xBEEF);
}

TEST(Machine, AServiceThatThrowsEndsTheRunInsteadOfTheTool) {
  Machine machine;
  machine.setInterruptHandler([](std::uint8_t) -> bool { throw std::runtime_error("host disk gone"); });
  startAt(machine, kCodeSegment, 0x0000, {0xCD, 0x13});  // int 13h
  const RunResult result = machine.run();
  EXPECT_EQ(result.reason, StopReason::unknownInterrupt);
  EXPECT_NE(result.error.find("INT 13h at 1000:0000 failed: host disk gone"), std::string::npos)
      << result.error;
}

TEST(Machine, RegistersRoundTripAndKeepThe32BitHalves) {
  Machine machine;
  // EAX is loaded by code, then AX alone is set from outside (as a BIOS reply
  // does); shifting EAX right by 16 shows the upper half survived.
  startAt(machine, kCodeSegment, 0x0000,
          {0x66, 0xB8, 0x78, 0x56, 0x34, 0x12,  // mov eax,12345678h
           0xF4,                                // hlt
           0x66, 0xC1, 0xE8, 0x10,              // shr eax,16
           0xF4});                              // hlt
  ASSERT_EQ(machine.run().reason, StopReason::halted);
  Registers r = machine.registers();
  EXPECT_EQ(r.ax, 0x5678);
  r.ax = 0xAAAA;  // a BIOS reply sets AX only
  r.ds = 0x1234;
  r.es = 0x5678;
  machine.setRegisters(r);
  const RunResult result = machine.run();
  EXPECT_EQ(result.registers.ax, 0x1234);
  EXPECT_EQ(result.registers.ds, 0x1234);
  EXPECT_EQ(result.registers.es, 0x5678);
}

TEST(Machine, AddressesWrapAtOneMebibyte) {
  EXPECT_EQ(linearAddress(0xFFFF, 0x0010), 0x00000u);
  EXPECT_EQ(linearAddress(0xFFFF, 0x000F), 0xFFFFFu);
  Machine machine;
  // mov ax,0FFFFh / mov ds,ax / mov word [0012h],0BEEFh / hlt
  startAt(machine, kCodeSegment, 0x0000,
          {0xB8, 0xFF, 0xFF, 0x8E, 0xD8, 0xC7, 0x06, 0x12, 0x00, 0xEF, 0xBE, 0xF4});
  ASSERT_EQ(machine.run().reason, StopReason::halted);
  EXPECT_EQ(machine.memory()[0x00002], 0xEF);
  EXPECT_EQ(machine.memory()[0x00003], 0xBE);
}

TEST(Machine, AReturnTrapEndsTheRunBeforeItsInstruction) {
  // The trap's HLT ends the run as it is executed; a trap whose byte was
  // written over (here by the code itself, with a NOP) is watched by address.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> overwrite;
  };
  const Case cases[] = {
      {"the HLT in place", {}},
      {"the HLT written over", {0xC6, 0x06, 0x00, 0x00, 0x90}},  // mov byte [0000h],90h (DS = F000h)
  };
  for (const Case& c : cases) {
    Machine machine;
    machine.memory()[0xF0000] = 0xF4;  // hlt
    machine.setReturnTrap(0xF0000);
    // A far return to F000:0000, pushed by hand.
    std::vector<std::uint8_t> code = {0xB8, 0x00, 0xF0,  // mov ax,0F000h
                                      0x8E, 0xD8};       // mov ds,ax
    code.insert(code.end(), c.overwrite.begin(), c.overwrite.end());
    code.insert(code.end(), {0x68, 0x00, 0xF0,   // push 0F000h
                             0x68, 0x00, 0x00,   // push 0000h
                             0xB8, 0x11, 0x22,   // mov ax,2211h
                             0xCB});             // retf
    startAt(machine, kCodeSegment, 0x0000, code);
    const RunResult result = machine.run();
    EXPECT_EQ(result.reason, StopReason::returned) << c.name << ": " << result.error;
    EXPECT_EQ(result.registers.cs, 0xF000) << c.name;
    EXPECT_EQ(result.registers.ip, 0x0000) << c.name;
    EXPECT_EQ(result.registers.ax, 0x2211) << c.name;
    EXPECT_TRUE(result.error.empty()) << c.name;
  }
}

TEST(Machine, AHandOffIsAJumpTo7C00AfterALoadThere) {
  // At 0000:0600: jmp 0000:7C00. At 0000:7C00: hlt.
  const std::vector<std::uint8_t> jumpToBootSector = {0xEA, 0x00, 0x7C, 0x00, 0x00};
  struct Case {
    const char* name;
    std::optional<std::uint32_t> loadedAt;
    StopReason reason;
  };
  const Case cases[] = {
      {"no load", std::nullopt, StopReason::halted},
      {"a load elsewhere", 0x7E00, StopReason::halted},
      {"a load to 7C00h", 0x7C00, StopReason::handOff},
  };
  for (const Case& c : cases) {
    Machine machine;
    machine.memory()[0x7C00] = 0xF4;
    startAt(machine, 0x0000, 0x0600, jumpToBootSector);
    const BootSectorLoad source{0x81, 2048};
    if (c.loadedAt) machine.noteDiskRead(*c.loadedAt, source);
    const RunResult result = machine.run();
    EXPECT_EQ(result.reason, c.reason) << c.name << ": " << result.error;
    EXPECT_EQ(machine.handOffRegisters().has_value(), c.reason == StopReason::handOff) << c.name;
    EXPECT_EQ(machine.lastBootSectorLoad(),
              c.reason == StopReason::handOff ? std::optional(source) : std::nullopt)
        << c.name;
  }
}

}  // namespace
}  // namespace kavrex::platform

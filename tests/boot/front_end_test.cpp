// The front end's one call with a key script, as the test mode makes it: a
// far call into a block that echoes keys until Return and comes back. The
// keys reach it in order, the screen is printed when it comes back or waits
// after the last key, and a bad name stops everything before the call.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cpu/machine.hpp"
#include "platform/pc/pc.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/text_input.hpp"
#include "tool/terminal/front_end.hpp"

namespace kavrex::tool::terminal {
namespace {

constexpr std::uint16_t kBlockSegment = 0x2000;

// Reads keys and prints each character until Return, then returns far.
const std::vector<std::uint8_t> kEchoBlock = {
    0xB4, 0x00,  // next: mov ah, 0
    0xCD, 0x16,  //       int 16h
    0x3C, 0x0D,  //       cmp al, 0Dh
    0x74, 0x06,  //       je done
    0xB4, 0x0E,  //       mov ah, 0Eh
    0xCD, 0x10,  //       int 10h
    0xEB, 0xF2,  //       jmp next
    0xCB,        // done: retf
};

struct EchoRun {
  FrontEndRun run;
  std::string out;
  std::string err;
  int calls = 0;
};

EchoRun echo(const std::string& script) {
  test::TextInput input(script);
  test::CommandRun command({}, input.file());
  platform::Pc pc(command.disk);
  pc.write(kBlockSegment, 0, kEchoBlock);
  EchoRun result;
  const PcStart start = [&](platform::Pc& machine) {
    ++result.calls;
    return machine.farCall(kBlockSegment, 0, platform::Registers{});
  };
  result.run = runOnFrontEnd(pc, command.ctx.console, start, AfterRefusedWrite::goesOn);
  result.out = command.out.text();
  result.err = command.err.text();
  return result;
}

std::string printout(const std::string& firstLine) { return firstLine + "\n" + std::string(24, '\n'); }

TEST(FrontEnd, AScriptedRunPrintsTheScreenWhenItComesBackOrWaitsAfterTheLastKey) {
  const EchoRun back = echo("k a v shift+r enter x");
  ASSERT_TRUE(back.run.result.has_value());
  EXPECT_FALSE(back.run.exitCode.has_value());
  EXPECT_EQ(back.run.result->reason, platform::StopReason::returned) << back.run.result->error;
  EXPECT_EQ(back.out, printout("kavR"));

  const EchoRun waiting = echo("o k");
  ASSERT_TRUE(waiting.run.result.has_value());
  EXPECT_EQ(waiting.run.result->reason, platform::StopReason::keyWaitEmpty);
  EXPECT_EQ(waiting.out, printout("ok"));
}

TEST(FrontEnd, AnUnknownNameStopsTheRunBeforeTheCall) {
  const EchoRun refused = echo("a b shift");
  EXPECT_EQ(refused.calls, 0);
  EXPECT_FALSE(refused.run.result.has_value());
  EXPECT_EQ(refused.run.exitCode, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("unknown key name \"shift\""), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace kavrex::tool::terminal

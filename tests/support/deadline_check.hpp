#pragma once
// The deadline check both emulator harnesses must pass alike: a machine
// whose deadline falls during a wait ends that wait early, refuses work
// afterwards, and its teardown reaps the emulator.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace kavrex::test {

// `options` boot a fixture that waits for a key forever, with a deadline
// well below 40 s.
template <typename Machine, typename Options>
void expectDeadlineEndsTheRunAndTeardownReaps(const Options& options) {
  using namespace std::chrono_literals;
  pid_t pid = -1;
  {
    Machine machine(options);
    pid = machine.processId();
    ASSERT_GT(pid, 0);
    // The deadline, not the 60 s timeout, ends this wait.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(machine.waitForDebugOutput("never printed", 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 40s);
    EXPECT_THROW(machine.screen(), std::runtime_error);
    EXPECT_FALSE(machine.running());
  }
  // Reaped, not a zombie: the process id is gone.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace kavrex::test

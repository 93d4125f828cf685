/*
 * Logs waits and adds up their time, sleeping for real only if told to; an absent clock refuses
 * them.
 */
#include "platform/wait_clock.hpp"

#include <chrono>
#include <thread>

namespace kavrex::platform {

bool WaitClock::wait(std::uint32_t microseconds) {
  if (absent_) return false;
  waits_us_.push_back(microseconds);
  elapsed_us_ += microseconds;
  if (realSleep_) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  return true;
}

}  // namespace kavrex::platform

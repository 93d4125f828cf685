/*
 * Logs and totals a pause before handing it to any sleeper; when absent, does neither.
 */
#include "platform/bios/wait_clock.hpp"

namespace kavrex::platform {

bool WaitClock::wait(std::uint32_t microseconds) {
  if (absent_) return false;
  waits_us_.push_back(microseconds);
  elapsed_us_ += microseconds;
  if (sleeper_) sleeper_(microseconds);
  return true;
}

}  // namespace kavrex::platform

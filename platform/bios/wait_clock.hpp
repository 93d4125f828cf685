#pragma once
// The BIOS wait (INT 15h 86h) as a clock: virtual by default, recording every
// wait so tests see the pauses without spending them; spent by a sleeper
// (a real sleep, with the screen shown first) when a person watches; or
// absent, as on a BIOS without the service.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kavrex::platform {

class WaitClock {
 public:
  // Spends one pause of this many microseconds.
  using Sleeper = std::function<void(std::uint32_t microseconds)>;

  // A pause of this many microseconds; false when the service is absent.
  bool wait(std::uint32_t microseconds);

  void setAbsent(bool absent) { absent_ = absent; }
  bool absent() const { return absent_; }
  // Every pause from now on also goes to the sleeper; none: virtual time.
  void setSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }

  // Every pause taken, in order, and their sum.
  const std::vector<std::uint32_t>& waits_us() const { return waits_us_; }
  std::uint64_t elapsed_us() const { return elapsed_us_; }

 private:
  bool absent_ = false;
  Sleeper sleeper_;
  std::vector<std::uint32_t> waits_us_;
  std::uint64_t elapsed_us_ = 0;
};

}  // namespace kavrex::platform

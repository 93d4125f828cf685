#pragma once
// The instruction count of a run of the emulated PC: the least instruction
// budget under which the run still ends the way it should. Runs are
// deterministic, so that is what the run costs against the budget a tool
// run sets.

#include <cstdint>
#include <stdexcept>

#include "platform/cpu/machine.hpp"

namespace kavrex::bench {

// No run measured here comes near this; past it the count search gives up.
inline constexpr std::uint64_t kCountLimit = platform::kDefaultInstructionBudget;

// The least budget under which `finishes(budget)` holds: doubling up to a
// budget that is enough, then halving the gap.
template <class Finishes>
std::uint64_t instructionCount(Finishes&& finishes) {
  std::uint64_t enough = 1;
  while (!finishes(enough)) {
    if (enough >= kCountLimit) throw std::runtime_error("the run does not end within the count limit");
    enough *= 2;
  }
  std::uint64_t tooFew = enough / 2;  // 0 when a budget of 1 was enough
  while (enough - tooFew > 1) {
    const std::uint64_t middle = tooFew + (enough - tooFew) / 2;
    (finishes(middle) ? enough : tooFew) = middle;
  }
  return enough;
}

}  // namespace kavrex::bench

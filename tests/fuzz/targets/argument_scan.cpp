// libFuzzer's entry for runArgumentScan (tests/fuzz/fuzz_inputs.hpp).

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_inputs.hpp"

// Passes libFuzzer's bytes, uncopied, to the argument scan; returning 0 keeps inputs
// corpus-eligible.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavrex::fuzz::runArgumentScan({data, size});
  return 0;
}

// libFuzzer's entry for runKeyScript (tests/fuzz/fuzz_inputs.hpp).

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_inputs.hpp"

// Runs libFuzzer's bytes, uncopied, as a key script; returning 0 keeps inputs corpus-eligible.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavrex::fuzz::runKeyScript({data, size});
  return 0;
}

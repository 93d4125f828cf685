// The fuzz targets' seeds and every input that once made one fail, run
// through the targets' own code in the normal build: a fault fixed stays
// fixed even where no fuzzer runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_inputs.hpp"

namespace kavrex::fuzz {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  void (*run)(std::span<const std::uint8_t>);
};

constexpr Target kTargets[] = {
    {"file_view", runFileView},
    {"argument_scan", runArgumentScan},
    {"disk_scan", runDiskScan},
    {"key_script", runKeyScript},
    {"tohdd", runTohdd},
};

std::vector<fs::path> inputsOf(const std::string& target) {
  std::vector<fs::path> inputs;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path folder = fs::path(KAVREX_SOURCE_DIR) / "tests" / "fuzz" / kind / target;
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
  }
  return inputs;
}

TEST(FuzzInputs, EverySeedAndRegressionRunsThrough) {
  for (const Target& target : kTargets) {
    const std::vector<fs::path> inputs = inputsOf(target.name);
    EXPECT_FALSE(inputs.empty()) << target.name << " has no seeds";
    for (const fs::path& input : inputs) {
      std::ifstream file(input, std::ios::binary);
      const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
      EXPECT_NO_THROW(target.run(bytes)) << input;
    }
  }
}

}  // namespace
}  // namespace kavrex::fuzz

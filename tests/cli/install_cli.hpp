#pragma once
// Helpers of the install tests that run the real binary: an image's bytes
// before and after, sectors that name themselves, and a run in the test's
// folder with the drives given as platform options.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/chs.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/target_line.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes contentsOf(const std::filesystem::path& path) {
  Bytes bytes(std::filesystem::file_size(path));
  std::ifstream(path, std::ios::binary)
      .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

// A sector whose bytes name it, so any sector written by mistake shows.
inline Bytes patternSector(std::uint64_t lba, std::uint8_t seed) {
  Bytes sector(kSectorBytes);
  for (std::size_t i = 0; i < sector.size(); ++i) {
    sector[i] = static_cast<std::uint8_t>(seed + lba * 31 + i * 7);
  }
  return sector;
}

inline std::vector<std::string> withDrives(std::vector<std::string> words,
                                           const std::vector<std::filesystem::path>& hdds,
                                           const std::optional<std::filesystem::path>& fd = std::nullopt) {
  for (const std::filesystem::path& hdd : hdds) words.insert(words.end(), {"--hdd", hdd.string()});
  if (fd) words.insert(words.end(), {"--fd", fd->string()});
  return words;
}

// The binary run in the test's folder, where a bu= file lands.
inline KavrexResult runIn(const TempDir& dir, std::vector<std::string> args,
                          std::optional<std::string> input) {
  KavrexRun run;
  run.args = std::move(args);
  run.input = std::move(input);
  run.workingDir = dir.path();
  return runKavrexWith(run);
}

}  // namespace kavrex::test

// "size" end to end: the extents of the carried blocks, printed exactly,
// and the program ends with code 0 as soon as the word is met.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

constexpr const char* kExpectedSize =
    " Quorvane IPL MBR size information \n"
    " ipl V1 segment = 0x0 (1 sectors)\n"
    "        0x600 - 0x7BE (446 bytes) \n"
    " ipl V2 segment = 0x1000 (14 sectors)\n"
    "        MBR   0x600 - 0x794 (404 bytes) and \n"
    "        extra 0x800 - 0x21E0 (6624 bytes) \n";

// A blank image as HDD#1, so no run could reach for a host disk; its bytes
// show that size reads and writes nothing.
std::filesystem::path blankDisk(const TempDir& dir) {
  std::filesystem::path path = dir / "disk.img";
  std::ofstream(path, std::ios::binary) << std::string(64 * 1024, '\x5A');
  return path;
}

std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SizeCli, PrintsTheExtentsOfBothBlocks) {
  TempDir dir;
  const std::filesystem::path disk = blankDisk(dir);
  const std::string before = contentsOf(disk);
  // The word acts at once: a command before it is dropped, words after it
  // (an install, a bad option) are never looked at.
  const std::vector<std::vector<std::string>> cases = {
      {"size"},
      {"SIZE"},
      {"V1", "inst", "size"},
      {"size", "inst", "systemID=1B", "no-such-file", "another"},
  };
  for (std::vector<std::string> args : cases) {
    SCOPED_TRACE(args.front() + " ... " + args.back());
    args.insert(args.end(), {"--hdd", disk.string()});
    const KavrexResult result = runKavrex(args, "y\n");
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kExpectedSize);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(contentsOf(disk), before);
}

}  // namespace
}  // namespace kavrex::test

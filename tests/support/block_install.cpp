/*
 * Builds the command line with both disks in the given order, names the block only for V1, and
 * hands runKavrex the typed answers.
 */
#include "tests/support/block_install.hpp"

#include <string>
#include <vector>

namespace kavrex::test {

KavrexResult installBlock(Block block, const DiskImage& first, const DiskImage& second) {
  std::vector<std::string> args = {"--hdd", first.path().string(), "--hdd", second.path().string()};
  if (block == Block::v1) {
    args.insert(args.end(), {"V1", "inst"});
    return runKavrex(args, "y\n");
  }
  args.push_back("inst");
  return runKavrex(args, "y\ny\n");
}

}  // namespace kavrex::test

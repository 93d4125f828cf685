// Standard output that cannot be written (a full device, a pipe nobody
// reads) ends the run with a line on standard error and a non-zero exit
// code, not with a success nobody saw.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/display_disks.hpp"

namespace kavrex::test {
namespace {

TEST(OutputFailure, FailedStandardOutputIsSaidAndFails) {
  TempDir dir;
  DiskImage image = extendedDisplayDisk(dir / "disk.img");
  struct Case {
    OutputSink sink;
    const char* reason;
  };
  for (const Case& c : {Case{OutputSink::deviceFull, "No space left on device"},
                        Case{OutputSink::closedPipe, "Broken pipe"}}) {
    SCOPED_TRACE(c.reason);
    // A listing, the usage text and --help alike.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--hdd", image.path().string(), "view"},
          std::vector<std::string>{"--hdd", image.path().string(), "dump"},
          std::vector<std::string>{}, std::vector<std::string>{"--help"}}) {
      KavrexRun run;
      run.args = words;
      run.output = c.sink;
      const KavrexResult result = runKavrexWith(run);
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.err, std::string("kavrex: cannot write to standard output: ") + c.reason + "\n");
    }
  }
}

// A run that ends with a code of its own keeps it: the power-on of a V1
// disk stops at the menu's key wait with code 5 and prints the screen.
TEST(OutputFailure, RunWithItsOwnCodeKeepsIt) {
  TempDir dir;
  DiskImage image = extendedDisplayDisk(dir / "disk.img");
  ASSERT_EQ(runKavrex({"--hdd", image.path().string(), "V1", "inst"}, "y\n").exitCode, 0);
  KavrexRun run;
  run.args = {"--hdd", image.path().string(), "--boot"};
  run.output = OutputSink::deviceFull;
  const KavrexResult result = runKavrexWith(run);
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_EQ(result.err.rfind("kavrex: cannot write to standard output", 0), 0u) << result.err;
}

}  // namespace
}  // namespace kavrex::test

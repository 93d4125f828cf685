// The test-mode command in-process, for what the binary cannot show: a test
// run leaves nothing behind in the context it ran in, so an install made
// in the same context afterwards writes exactly what an install without the
// test run writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/drives/drive_map.hpp"
#include "tests/boot/image_pc.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/text_input.hpp"
#include "tool/commands/install_v2.hpp"
#include "tool/commands/test_mode.hpp"

namespace kavrex::test {
namespace {

constexpr std::uint64_t kDiskSectors = 16384;
constexpr std::uint32_t kCompared = 64;

DiskImage partitioned(const TempDir& dir, const char* name) {
  DiskImage image(dir / name, kDiskSectors);
  image.setPrimary(0, {.type = 0x06, .startLba = 2048, .sizeSectors = 4096, .active = true});
  image.setPrimary(1, {.type = 0x07, .startLba = 6144, .sizeSectors = 4096});
  return image;
}

platform::DriveConfig drivesOf(const DiskImage& image) {
  platform::DriveConfig config;
  config.hardDisks.push_back(specOf(image));
  return config;
}

TEST(TestModeCommand, AnInstallAfterATestRunInTheSameContextWritesWhatAPlainInstallWrites) {
  TempDir dir;
  DiskImage plain = partitioned(dir, "plain.img");
  DiskImage tested = partitioned(dir, "tested.img");
  TextInput answers("y\ny\n");
  CommandRun plainRun(drivesOf(plain), answers.file());
  ASSERT_EQ(tool::commandInstV2(plainRun.ctx), 0) << plainRun.out.text();

  // Options and pairs edited, the selection moved, a scan by the menu and
  // a W with its refused option save: all in the test run's own copy of
  // the segment, and nothing on the disk.
  TextInput keys("o right down right enter h i 4 2 enter enter down w E");
  CommandRun testedRun(drivesOf(tested), keys.file());
  const std::vector<std::uint8_t> before = tested.readSectors(0, kCompared);
  ASSERT_EQ(tool::commandTestMode(testedRun.ctx), 0) << testedRun.err.text();
  ASSERT_EQ(tested.readSectors(0, kCompared), before);
  TextInput moreAnswers("y\ny\n");
  testedRun.ctx.console.in = moreAnswers.file();
  ASSERT_EQ(tool::commandInstV2(testedRun.ctx), 0) << testedRun.out.text();

  EXPECT_EQ(tested.readSectors(0, kCompared), plain.readSectors(0, kCompared));
}

}  // namespace
}  // namespace kavrex::test

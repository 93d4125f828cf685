// Four disks on Bochs's BIOS, as on SeaBIOS (tests/qemu/four_disks_qemu_test.cpp):
// a 6 GiB HDD#1 and three 64 MiB disks, each made by sfdisk and mkfs.fat,
// V2 installed to HDD#1 by the real kavrex binary with no answer beyond
// "ready" and "sure". Every other disk's primary and logical volume is
// listed and starts, with its own DL; Bochs chooses each disk's
// translation itself (tests/support/four_disks.hpp has the disks).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/bochs/harness/bochs_machine.hpp"
#include "tests/support/four_disks.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::bochs {
namespace {

using namespace std::chrono_literals;

constexpr auto kBootTimeout = 30s;
constexpr auto kKeyTimeout = 15s;

class FourDisksBochsTest : public ::testing::TestWithParam<test::FourDisksRoute> {};

TEST_P(FourDisksBochsTest, TheMenuStartsAnotherDisksPartition) {
  ASSERT_TRUE(bochsAvailable()) << "bochs is missing (scripts/setup.sh)";
  test::TempDir dir;
  const std::vector<test::DiskImage> disks = test::makeFourDisks(dir.path());
  const test::KavrexResult installed = test::installOnFourDisks(disks);
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  BochsOptions options;
  for (const test::DiskImage& disk : disks) options.hardDisks.push_back({disk.path(), Translation::automatic});

  BochsMachine machine(options);
  ASSERT_TRUE(machine.waitForScreenText(test::kMenuBanner, kBootTimeout)) << machine.screen() << machine.biosLog();
  for (const test::MenuStep& step : GetParam().steps) {
    machine.sendKey(step.move == test::MenuMove::right ? "Right" : "Down");
    ASSERT_TRUE(machine.waitForScreenText(step.shows, kKeyTimeout)) << step.shows << "\n" << machine.screen();
  }
  machine.sendKey("Enter");
  EXPECT_TRUE(machine.waitForDebugOutput(GetParam().report, kBootTimeout))
      << machine.screen() << machine.debugOutput() << machine.biosLog();
}

INSTANTIATE_TEST_SUITE_P(Bochs, FourDisksBochsTest, ::testing::ValuesIn(test::fourDisksRoutes()),
                         [](const ::testing::TestParamInfo<test::FourDisksRoute>& c) { return c.param.name; });

}  // namespace
}  // namespace kavrex::bochs

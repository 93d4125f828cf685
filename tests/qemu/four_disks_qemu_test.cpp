// Four disks on SeaBIOS: a 6 GiB HDD#1 and three 64 MiB disks, each made
// by sfdisk and mkfs.fat, V2 installed to HDD#1 by the real kavrex binary
// with no answer beyond "ready" and "sure". Every other disk's primary and
// logical volume is listed and starts, with its own DL
// (tests/support/four_disks.hpp has the disks).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/four_disks.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;

constexpr auto kBootTimeout = 20s;
constexpr auto kKeyTimeout = 5s;

class FourDisksQemuTest : public ::testing::TestWithParam<test::FourDisksRoute> {};

TEST_P(FourDisksQemuTest, TheMenuStartsAnotherDisksPartition) {
  ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)";
  test::TempDir dir;
  const std::vector<test::DiskImage> disks = test::makeFourDisks(dir.path());
  const test::KavrexResult installed = test::installOnFourDisks(disks);
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  QemuOptions options;
  for (const test::DiskImage& disk : disks) options.hardDisks.push_back(disk.path());

  QemuMachine machine(options);
  ASSERT_TRUE(machine.waitForScreenText(test::kMenuBanner, kBootTimeout)) << screenText(machine.screen());
  for (const test::MenuStep& step : GetParam().steps) {
    machine.sendKey(step.move == test::MenuMove::right ? "right" : "down");
    ASSERT_TRUE(machine.waitForScreenText(step.shows, kKeyTimeout)) << step.shows << "\n" << screenText(machine.screen());
  }
  machine.sendKey("ret");
  EXPECT_TRUE(machine.waitForDebugOutput(GetParam().report, kBootTimeout))
      << screenText(machine.screen()) << machine.debugOutput();
}

INSTANTIATE_TEST_SUITE_P(SeaBios, FourDisksQemuTest, ::testing::ValuesIn(test::fourDisksRoutes()),
                         [](const ::testing::TestParamInfo<test::FourDisksRoute>& c) { return c.param.name; });

}  // namespace
}  // namespace kavrex::qemu

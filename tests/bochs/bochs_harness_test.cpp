// The Bochs harness itself: the screen through the term display and tmux,
// port E9h, keys with and without Shift through send-keys, the deadline
// and the teardown, and the images it refuses before starting Bochs.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "tests/bochs/harness/bochs_machine.hpp"
#include "tests/support/deadline_check.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::bochs {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

constexpr std::uint64_t kDiskSectors = 16 * kBochsCylinder;  // 8 MiB
constexpr auto kBootTimeout = 30s;
constexpr auto kKeyTimeout = 15s;

class BochsHarnessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bochsAvailable()) << "bochs is missing (scripts/setup.sh)"; }

  // The fixture MBR: a greeting with DL, the first bytes of LBA 1, then an
  // echo of every key, on the screen and on port E9h alike.
  BochsOptions echoMachine() {
    disk_.installMbrCode(test::loadFixture("fixture_mbr"));
    const std::array<std::uint8_t, 8> marker{'H', 'E', 'L', 'L', 'O', 'x', 'y', 'z'};
    disk_.writeSector(1, marker);
    BochsOptions options;
    options.hardDisks.push_back({disk_.path(), Translation::automatic});
    return options;
  }

  test::TempDir dir_;
  DiskImage disk_{dir_ / "disk.img", kDiskSectors};
};

TEST_F(BochsHarnessTest, TheFixtureMbrReportsOnScreenAndPortAndEchoesKeys) {
  BochsMachine machine(echoMachine());
  ASSERT_TRUE(machine.waitForDebugOutput("lba1=48 45 4C 4C 4F 78 79 7A\r\n", kBootTimeout))
      << machine.debugOutput() << machine.biosLog();
  EXPECT_TRUE(machine.waitForScreenText("fixture MBR dl=80\nlba1=48 45 4C 4C 4F 78 79 7A", kBootTimeout))
      << machine.screen();

  machine.sendKey("a");
  EXPECT_TRUE(machine.waitForDebugOutput("key scan=1E char=61 shift=00 'a'\r\n", kKeyTimeout))
      << machine.debugOutput();
  machine.sendKey("Enter");
  EXPECT_TRUE(machine.waitForDebugOutput("key scan=1C char=0D shift=00\r\n", kKeyTimeout));
  // Bochs's display presses Shift around a capital letter.
  machine.sendKey("B");
  EXPECT_TRUE(machine.waitForDebugOutput("key scan=30 char=42", kKeyTimeout)) << machine.debugOutput();
  EXPECT_TRUE(machine.waitForScreenText("key scan=1E char=61 shift=00 'a'", kKeyTimeout)) << machine.screen();
}

TEST_F(BochsHarnessTest, DeadlineEndsTheRunAndTeardownReapsBochs) {
  BochsOptions options = echoMachine();
  options.deadline = 5s;
  test::expectDeadlineEndsTheRunAndTeardownReaps<BochsMachine>(options);
}

TEST_F(BochsHarnessTest, RefusesWhatBochsCannotTake) {
  DiskImage partCylinder(dir_ / "part.img", kDiskSectors + 1);
  const BochsOptions partial{{{partCylinder.path(), Translation::automatic}}};
  EXPECT_THROW(BochsMachine{partial}, std::invalid_argument);
  DiskImage blank(dir_ / "with blank.img", kDiskSectors);
  const BochsOptions blankInPath{{{blank.path(), Translation::automatic}}};
  EXPECT_THROW(BochsMachine{blankInPath}, std::invalid_argument);
  EXPECT_THROW(BochsMachine{BochsOptions{}}, std::invalid_argument);
}

}  // namespace
}  // namespace kavrex::bochs

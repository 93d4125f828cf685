// --boot against the real BIOS: the same image, copied twice, powered on
// by the tool with key names and by SeaBIOS under QEMU with the same keys.
// Where the boot code starts a boot sector, the tool's line and the fixture
// boot sector's report under SeaBIOS name the same sector and DL, and both
// copies hold the same bytes afterwards (V1 writes its MBRs back); where it
// waits for a key, both screens show the same, written through the BIOS or
// straight into video memory; where SeaBIOS refuses the MBR, the tool does
// too.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/bios_disk_calls.hpp"
#include "common/v2_layout.hpp"
#include "ipl1/ipl1_image.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/text_input.hpp"
#include "tool/commands/power_on.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

constexpr std::uint32_t kCylinder = 16 * 63;
constexpr std::uint64_t kDiskSectors = 16 * kCylinder;  // 8 MiB: QEMU gives it 16 heads, 63 sectors
constexpr std::uint32_t kFirstLba = kCylinder;
constexpr std::uint32_t kSecondLba = 4 * kCylinder;
constexpr int kExitKeysRanOut = 5;
constexpr auto kBootTimeout = 20s;
const std::string kFallbackMessage = "extraMBR sector read or checksum error,";

struct ToolOutcome {
  int exitCode = -1;
  std::string out;
  std::string screen;  // as the run left it
};

ToolOutcome bootInTool(const DiskImage& disk, const std::string& script) {
  test::TextInput input(script);
  platform::DriveConfig config;
  config.hardDisks.push_back(platform::DriveSpec{disk.path().string(), std::nullopt, false, {}});
  test::CommandRun run(config, input.file());
  platform::Pc pc(run.disk);
  const int exitCode = tool::runPowerOn(pc, kFirstHardDisk, run.ctx.console);
  return {exitCode, run.out.text(), pc.video().text()};
}

// What the fixture boot sector reports on port E9h for the tool's line
// "started the boot sector at LBA n of HDD#1 ... with DL = xxh".
std::string pbrReportOf(const std::string& toolLine) {
  unsigned long lba = 0;
  unsigned dl = 0;
  const std::size_t at = toolLine.find("LBA ");
  const std::size_t dlAt = toolLine.find("DL = ");
  if (at == std::string::npos || dlAt == std::string::npos ||
      std::sscanf(toolLine.c_str() + at, "LBA %lu", &lba) != 1 ||
      std::sscanf(toolLine.c_str() + dlAt, "DL = %xh", &dl) != 1) {
    return "(no hand-off line: " + toolLine + ")";
  }
  char report[32];
  std::snprintf(report, sizeof report, "PBR lba=%08lX dl=%02X", lba, dl);
  return report;
}

std::vector<char> bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Rows 0-24 of the tool's printout, padded to 80 columns as QEMU's are.
std::vector<std::string> printoutRows(const std::string& printout) {
  std::vector<std::string> rows;
  std::size_t begin = 0;
  while (rows.size() < static_cast<std::size_t>(kScreenRows) && begin < printout.size()) {
    const std::size_t end = printout.find('\n', begin);
    std::string row = printout.substr(begin, end - begin);
    row.resize(kScreenColumns, ' ');
    rows.push_back(row);
    begin = end + 1;
  }
  return rows;
}

struct Key {
  const char* name;   // the tool's key name
  const char* qcode;  // QEMU's
};

class PowerOnAgreement : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)"; }

  // Two partitions of type 06h and 07h, the second active, each with the
  // fixture boot sector: the tool's image as `finish` completes it, and a
  // copy for QEMU (both made afresh on every call).
  void makeImages(const std::function<void(DiskImage&)>& finish) {
    tool_.emplace(dir_ / "tool.img", kDiskSectors);
    tool_->setPrimary(0, {.type = 0x06, .startLba = kFirstLba, .sizeSectors = 2 * kCylinder});
    tool_->setPrimary(1, {.type = 0x07, .startLba = kSecondLba, .sizeSectors = 2 * kCylinder, .active = true});
    tool_->placeBootSector(kFirstLba, test::fixturePbr());
    tool_->placeBootSector(kSecondLba, test::fixturePbr());
    finish(*tool_);
    std::filesystem::copy_file(tool_->path(), dir_ / "qemu.img", std::filesystem::copy_options::overwrite_existing);
  }

  ToolOutcome bootTool(const std::vector<Key>& keys) {
    std::string script;
    for (const Key& key : keys) script += std::string(key.name) + "\n";
    return bootInTool(*tool_, script);
  }

  QemuOptions options() const {
    QemuOptions result;
    result.hardDisks.push_back(dir_ / "qemu.img");
    result.hardDiskGeometries.push_back(test::ImageGeometry{});
    return result;
  }

  static void sendKeys(QemuMachine& machine, const std::vector<Key>& keys) {
    for (const Key& key : keys) machine.sendKey(key.qcode);
  }

  void expectSameBytes() const {
    EXPECT_TRUE(bytesOf(dir_ / "tool.img") == bytesOf(dir_ / "qemu.img")) << "the two boots wrote differently";
  }

  test::TempDir dir_;
  std::optional<DiskImage> tool_;
};

TEST_F(PowerOnAgreement, V1StartsTheSamePartitionAndWritesTheSameMbr) {
  makeImages([](DiskImage& disk) { disk.installMbrCode(images::ipl1Block); });
  const std::vector<Key> keys = {{"up", "up"}, {"enter", "ret"}};
  const ToolOutcome tool = bootTool(keys);
  ASSERT_EQ(tool.exitCode, 0) << tool.out;

  {
    QemuMachine machine(options());
    ASSERT_TRUE(machine.waitForScreenText("#14 00", kBootTimeout)) << screenText(machine.screen());
    sendKeys(machine, keys);
    EXPECT_TRUE(machine.waitForDebugOutput(pbrReportOf(tool.out), kBootTimeout))
        << tool.out << machine.debugOutput();
  }
  expectSameBytes();
}

TEST_F(PowerOnAgreement, V1WaitsForTheNextKeyWithTheSameGrid) {
  makeImages([](DiskImage& disk) { disk.installMbrCode(images::ipl1Block); });
  const std::vector<Key> keys = {{"down", "down"}, {"a", "a"}};
  const ToolOutcome tool = bootTool(keys);
  ASSERT_EQ(tool.exitCode, kExitKeysRanOut) << tool.out;
  const std::vector<std::string> toolRows = printoutRows(tool.out);
  ASSERT_EQ(toolRows.size(), 25u);

  QemuMachine machine(options());
  ASSERT_TRUE(machine.waitForScreenText("#14 00", kBootTimeout)) << screenText(machine.screen());
  sendKeys(machine, keys);
  ASSERT_TRUE(machine.waitForScreenText("*A#13 00", kBootTimeout)) << screenText(machine.screen());
  const std::vector<std::string> qemuRows = machine.screen();
  for (int row = 4; row < 8; ++row) EXPECT_EQ(qemuRows[row], toolRows[row]) << "row " << row;
}

TEST_F(PowerOnAgreement, ThePlainMbrOfTheRealToolsStartsTheSamePartition) {
  makeImages([](DiskImage& disk) { disk.installMbrCode(test::syslinuxMbrCode()); });
  const ToolOutcome tool = bootTool({});
  ASSERT_EQ(tool.exitCode, 0) << tool.out;
  EXPECT_NE(tool.out.find("(partition 2)"), std::string::npos) << tool.out;

  QemuMachine machine(options());
  EXPECT_TRUE(machine.waitForDebugOutput(pbrReportOf(tool.out), kBootTimeout)) << tool.out << machine.debugOutput();
}

TEST_F(PowerOnAgreement, V2ShowsTheSameMenuStartsTheSamePartitionAndWritesTheSameSectors) {
  makeImages([](DiskImage& disk) { test::installV2(disk, 0x80); });
  const std::vector<Key> down = {{"down", "down"}};
  const ToolOutcome menu = bootTool(down);
  EXPECT_EQ(menu.exitCode, kExitKeysRanOut) << menu.out;
  EXPECT_EQ(menu.out.rfind(test::kMenuBannerRow + "\n", 0), 0u) << menu.out;
  {
    QemuMachine machine(options());
    ASSERT_TRUE(machine.waitForScreenText(test::kMenuBanner, kBootTimeout)) << screenText(machine.screen());
    sendKeys(machine, down);
    ASSERT_TRUE(machine.waitForScreenText("   * #13 00", kBootTimeout)) << screenText(machine.screen());
    EXPECT_EQ(machine.screen(), printoutRows(menu.out)) << screenText(machine.screen()) << "\n" << menu.out;
  }

  // Return on the active entry: the other one hidden, the tables and the
  // option sector written, the partition started.
  makeImages([](DiskImage& disk) { test::installV2(disk, 0x80); });
  const std::vector<Key> enter = {{"enter", "ret"}};
  const ToolOutcome started = bootTool(enter);
  ASSERT_EQ(started.exitCode, 0) << started.out;
  {
    QemuMachine machine(options());
    ASSERT_TRUE(machine.waitForScreenText(test::kMenuBanner, kBootTimeout)) << screenText(machine.screen());
    sendKeys(machine, enter);
    EXPECT_TRUE(machine.waitForDebugOutput(pbrReportOf(started.out), kBootTimeout))
        << started.out << machine.debugOutput();
  }
  expectSameBytes();
}

TEST_F(PowerOnAgreement, ADamagedV2InstallFallsBackToTheSamePartition) {
  makeImages([](DiskImage& disk) {
    std::vector<std::uint8_t> segment = test::preparedV2Segment(0x80);
    segment[v2::ChecksumEnd - 1] ^= 0x01;
    test::writeV2Install(disk, segment);
  });
  const ToolOutcome fallback = bootTool({});
  ASSERT_EQ(fallback.exitCode, 0) << fallback.out;
  EXPECT_NE(fallback.screen.find(kFallbackMessage), std::string::npos) << fallback.screen;
  QemuMachine machine(options());
  EXPECT_TRUE(machine.waitForDebugOutput(pbrReportOf(fallback.out), kBootTimeout))
      << fallback.out << machine.debugOutput();
  EXPECT_NE(screenText(machine.screen()).find(kFallbackMessage), std::string::npos) << screenText(machine.screen());
}

TEST_F(PowerOnAgreement, WhatABootCodeWritesToVideoMemoryIsOnBothScreens) {
  makeImages([](DiskImage& disk) { disk.installMbrCode(test::loadFixture("video_memory")); });
  const ToolOutcome tool = bootTool({});
  EXPECT_EQ(tool.exitCode, kExitKeysRanOut);
  ASSERT_EQ(tool.out.rfind("Hi\n", 0), 0u) << tool.out;

  QemuMachine machine(options());
  EXPECT_TRUE(machine.waitForScreenText("Hi", kBootTimeout)) << screenText(machine.screen());
  EXPECT_EQ(machine.screen()[0].substr(0, 2), "Hi") << screenText(machine.screen());
}

TEST_F(PowerOnAgreement, AnMbrWithoutTheSignatureIsNotStartedByEither) {
  makeImages([](DiskImage& disk) {
    disk.installMbrCode(images::ipl1Block);
    std::vector<std::uint8_t> mbr = disk.readSector(0);
    mbr[510] = 0x00;
    mbr[511] = 0x00;
    disk.writeSector(0, mbr);
  });
  const ToolOutcome tool = bootTool({{"enter", "ret"}});
  EXPECT_EQ(tool.exitCode, 1);
  EXPECT_EQ(tool.out, "the boot sector of drive 80h lacks the signature 55h AAh: not started\n");

  QemuMachine machine(options());
  EXPECT_TRUE(machine.waitForScreenText("not a bootable disk", kBootTimeout)) << screenText(machine.screen());
  machine.sendKey("ret");
  EXPECT_FALSE(machine.waitForScreenText("#11", 2s)) << screenText(machine.screen());
  EXPECT_EQ(machine.debugOutput(), "");
  expectSameBytes();
}

}  // namespace
}  // namespace kavrex::qemu

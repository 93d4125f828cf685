// --boot through the real binary: a disk installed by kavrex's own V1 inst,
// powered on with key names on standard input; the printout at the key wait
// after the last key; the option refused beside a command word.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

constexpr std::uint32_t kCylinder = 16 * 63;
constexpr std::uint64_t kDiskSectors = 20 * kCylinder;

TEST(BootCli, AV1InstallOfTheToolBootsWithScriptedKeys) {
  TempDir dir;
  DiskImage disk(dir / "disk.img", kDiskSectors);
  disk.setPrimary(0, PrimarySpec{.type = 0x0B, .startLba = kCylinder, .sizeSectors = 2 * kCylinder, .active = true});
  disk.setPrimary(1, PrimarySpec{.type = 0x83, .startLba = 3 * kCylinder, .sizeSectors = 2 * kCylinder});
  disk.placeBootSector(kCylinder, fixturePbr());
  disk.placeBootSector(3 * kCylinder, fixturePbr());
  const std::string image = disk.path().string();
  ASSERT_EQ(runKavrex({"--hdd", image, "V1", "inst"}, "y\n").exitCode, 0);

  const KavrexResult waiting = runKavrex({"--hdd", image, "--boot"}, "down\n");
  EXPECT_EQ(waiting.exitCode, 5) << waiting.err;
  std::string screen = "\n\n\n\n    A#11 0B\n   * #12 83\n     #13 00\n     #14 00\n";
  screen += std::string(25 - 8, '\n');
  EXPECT_EQ(waiting.out, screen);

  const KavrexResult started = runKavrex({"--hdd", image, "--boot"}, "down enter");
  EXPECT_EQ(started.exitCode, 0) << started.err;
  EXPECT_EQ(started.out, "started the boot sector at LBA 3024 of HDD#1 (partition 2) with DL = 80h\n");
  EXPECT_EQ(started.err, "");
}

TEST(BootCli, HelpListsItAndACommandBesideItIsRefused) {
  const KavrexResult help = runKavrex({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("  --boot [fd]"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("its writes go to the drives"), std::string::npos) << help.out;

  const KavrexResult refused = runKavrex({"--boot", "view"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "kavrex: --boot runs no command: leave out \"view\"\n");
}

}  // namespace
}  // namespace kavrex::test

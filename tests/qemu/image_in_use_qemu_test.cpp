// An image that a running QEMU uses: QEMU holds it with byte-range locks on
// its open file description, as qemu-img does (and refuses "Failed to get
// write lock"). Every writing command of kavrex is refused before its first
// question, the image keeps its bytes, and a read-only command still reads
// it; once QEMU is gone the install goes ahead.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {
namespace {

TEST(ImageInUseQemuTest, AnImageARunningQemuHoldsIsNotWrittenAndNothingIsAsked) {
  ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)";
  test::TempDir dir;
  const test::DiskImage disk(dir / "disk.img", kQemuDiskSectors);
  test::partitionWithSfdisk(disk.path(), "label: dos\n2048,8192,83\n");
  const std::vector<std::uint8_t> before = disk.readSectors(0, 64);
  const std::string image = disk.path().string();
  {
    QemuOptions options;
    options.hardDisks = {disk.path()};
    const QemuMachine machine(options);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"inst"}, std::vector<std::string>{"V1", "inst"}}) {
      std::vector<std::string> args = {"--hdd", image};
      args.insert(args.end(), words.begin(), words.end());
      const test::KavrexResult result = test::runKavrex(args, "y\ny\ny\n");
      ASSERT_FALSE(result.timedOut);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.err, "kavrex: " + image +
                                ": locked by another program (or another drive of this run); nothing written\n");
      EXPECT_EQ(result.out, "") << "nothing asked";
    }
    EXPECT_EQ(test::runKavrex({"--hdd", image, "view"}).exitCode, 0);
    EXPECT_EQ(disk.readSectors(0, 64), before);
  }
  const test::KavrexResult after = test::runKavrex({"--hdd", image, "V1", "inst"}, "y\n");
  EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
  EXPECT_NE(disk.readSectors(0, 1), std::vector<std::uint8_t>(before.begin(), before.begin() + 512));
}

}  // namespace
}  // namespace kavrex::qemu

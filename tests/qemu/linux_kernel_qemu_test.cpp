// A real operating system at the end of the chain, on SeaBIOS: the V2 menu
// starts the real SYSLINUX in a FAT partition, SYSLINUX starts Debian's own
// kernel, and the kernel prints its version line on the serial port. The
// disk comes from sfdisk, mkfs.fat, syslinux and mcopy, the block from the
// real kavrex binary with no answer beyond "ready" and "sure". No initrd:
// the kernel stops at mounting its root, long after the line.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/debian_kernel.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;
using test::DiskImage;

constexpr std::uint64_t kMiB = 2048;  // sectors
constexpr std::uint64_t kDiskSectors = 6 * 1024 * kMiB;
constexpr std::uint64_t kVolumeLba = 2048;
constexpr std::uint64_t kVolumeSectors = 64 * kMiB;
constexpr auto kBootTimeout = 20s;
// SYSLINUX loads 8 MB through the BIOS and the kernel unpacks itself,
// both in an emulated CPU on a shared host.
constexpr auto kKernelTimeout = 120s;

const std::string kSyslinuxConfig =
    "DEFAULT linux\n"
    "LABEL linux\n"
    "  KERNEL vmlinuz\n"
    "  APPEND console=ttyS0\n";

TEST(LinuxKernelQemuTest, TheMenuStartsSyslinuxWhichStartsTheKernel) {
  ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)";
  const test::KernelFetch kernel = test::debianKernel();
  if (!kernel.vmlinuz) GTEST_SKIP() << "the Debian kernel package cannot be fetched here: " << kernel.why;

  test::TempDir dir;
  DiskImage disk(dir / "hdd.img", kDiskSectors);
  test::partitionWithSfdisk(disk.path(), "label: dos\n2048,131072,6,*\n");
  test::formatFat(disk, kVolumeLba, kVolumeSectors, 16, 4);
  test::installSyslinux(disk, kVolumeLba);
  {
    std::ofstream config(dir / "syslinux.cfg");
    config << kSyslinuxConfig;
  }
  test::copyIntoFat(disk, kVolumeLba, dir / "syslinux.cfg", "syslinux.cfg");
  test::copyIntoFat(disk, kVolumeLba, *kernel.vmlinuz, "vmlinuz");
  const test::KavrexResult installed = test::runKavrex({"--hdd", disk.path().string(), "inst"}, "y\ny\n");
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

  QemuOptions options;
  options.hardDisks = {disk.path()};
  options.longModeCpu = true;
  options.memoryMiB = 256;
  options.deadline = 180s;
  QemuMachine machine(options);
  ASSERT_TRUE(machine.waitForScreenText(test::kMenuBanner, kBootTimeout)) << screenText(machine.screen());
  machine.sendKey("ret");
  EXPECT_TRUE(machine.waitForSerialOutput("Linux version", kKernelTimeout))
      << screenText(machine.screen()) << machine.serialOutput();
}

}  // namespace
}  // namespace kavrex::qemu

#pragma once
// What the V2 menu's tests on SeaBIOS under QEMU start from: QEMU present,
// and HDD#1 with 06h (active) at cylinder 2 and 07h at cylinder 4, two
// cylinders each. A test adds the install, boot sectors and more disks.

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>

#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {

// Long enough for SeaBIOS to boot and the menu to appear on a loaded host.
inline constexpr std::chrono::seconds kMenuTimeout{20};

class V2MenuQemuFixture : public ::testing::Test {
 protected:
  // A test's own SetUp calls this first and stops on a fatal failure.
  void SetUp() override {
    ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)";
    first_.setPrimary(0, {.type = 0x06, .startLba = 2 * kQemuCylinder, .sizeSectors = 2 * kQemuCylinder, .active = true});
    first_.setPrimary(1, {.type = 0x07, .startLba = 4 * kQemuCylinder, .sizeSectors = 2 * kQemuCylinder});
  }

  // QEMU with these disks as 80h, 81h, ... in order.
  static QemuOptions withHardDisks(std::initializer_list<const test::DiskImage*> disks) {
    QemuOptions options;
    for (const test::DiskImage* disk : disks) options.hardDisks.push_back(disk->path());
    return options;
  }

  test::TempDir dir_;
  test::DiskImage first_{dir_ / "first.img", kQemuDiskSectors};
};

}  // namespace kavrex::qemu

// The V2 menu's cost, in one run:
//  - emulated instructions from the menu entry (0000:0850, the block at its
//    boot addresses) to the first key wait, for 1, 26 and 100 table sectors
//    on one disk, each with its ratio to the one-sector run: the scan, the
//    grid and the information block all grow with the list;
//  - under SeaBIOS in QEMU, the wall time from power-on to the menu's first
//    key wait (its key help on the screen) against SYSLINUX's mbr.bin from
//    power-on to its hand-off (the fixture boot sector's report on port
//    E9h), the median of a few alternating boots each, and their ratio.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_main.hpp"
#include "bench/instruction_count.hpp"
#include "bench/timing.hpp"
#include "common/v2_layout.hpp"
#include "ipl2/ipl2_image.hpp"
#include "platform/pc/pc.hpp"
#include "tests/boot/image_pc.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::bench {
namespace {

using platform::StopReason;
using test::DiskImage;

constexpr std::uint32_t kCylinder = 16 * 63;
constexpr std::uint64_t kDiskSectors = 16 * kCylinder;
constexpr int kQemuBoots = 5;
constexpr auto kQemuTimeout = std::chrono::seconds(20);
constexpr auto kQemuPoll = std::chrono::milliseconds(2);
const std::string kMenuKeyWait = "[H] hide id pair [O] boot option";  // the key help's last line

// A disk whose table sectors are its MBR and `tables - 1` extended tables
// of one small logical partition each; the extended partition ends on a
// cylinder boundary, so the drive keeps 16 x 63.
void writeTables(DiskImage& disk, std::size_t tables) {
  if (tables < 2) return;
  const std::vector<test::LogicalSpec> logicals(tables - 1, {.type = 0x83, .sizeSectors = 63, .gapSectors = 63});
  const auto sectors = static_cast<std::uint32_t>(((tables - 1) * 126 + kCylinder - 1) / kCylinder * kCylinder);
  disk.setExtended(0, {.startLba = kCylinder, .sizeSectors = sectors}, logicals);
}

// Instructions from the menu entry to the first key wait with the list the
// disk gives: the block loaded afresh at its boot addresses for every run.
std::uint64_t menuInstructions(const DiskImage& disk) {
  test::ImagePc machine({&disk});
  platform::Pc& pc = machine.pc;
  const auto image = std::span(images::ipl2Segment).subspan(v2::MbrSector, v2::ExtraImageEnd - v2::MbrSector);
  auto run = [&] {
    pc.write(0, v2::MbrSector, image);
    pc.clearCalls();
    return pc.farCall(0, v2::menuEntry, {});
  };
  const platform::RunResult first = run();
  if (first.reason != StopReason::keyWaitEmpty) throw std::runtime_error("the menu did not reach its key wait: " + first.error);
  if (pc.video().text().find(kMenuKeyWait) == std::string::npos) throw std::runtime_error("the menu drew no key help");
  return instructionCount([&](std::uint64_t budget) {
    pc.setInstructionBudget(budget);
    return run().reason == StopReason::keyWaitEmpty;
  });
}

// Seconds from starting QEMU on `disk` until `reached` holds.
template <class Reached>
double secondsUntil(const DiskImage& disk, Reached&& reached) {
  qemu::QemuOptions options;
  options.hardDisks = {disk.path()};
  const Clock::time_point start = Clock::now();
  qemu::QemuMachine machine(options);
  const Clock::time_point until = start + kQemuTimeout;
  while (!reached(machine)) {
    if (Clock::now() > until) throw std::runtime_error("QEMU did not get there: " + qemu::screenText(machine.screen()));
    std::this_thread::sleep_for(kQemuPoll);
  }
  return secondsSince(start);
}

// One active partition holding the fixture boot sector.
void activePartition(DiskImage& disk) {
  disk.setPrimary(0, {.type = 0x06, .startLba = 2 * kCylinder, .sizeSectors = 4 * kCylinder, .active = true});
  disk.placeBootSector(2 * kCylinder, test::fixturePbr());
}

int run() {
  test::TempDir dir;
  std::printf("kavrex V2 menu, %s build\n", KAVREX_BUILD_TYPE);
  std::uint64_t oneTable = 0;
  for (std::size_t tables : {1, 26, 100}) {
    DiskImage disk(dir / ("tables" + std::to_string(tables) + ".img"), kDiskSectors);
    writeTables(disk, tables);
    const std::uint64_t count = menuInstructions(disk);
    if (tables == 1) oneTable = count;
    std::printf("menu entry to key wait, %3zu table sectors: %7llu instructions  (%.2f x one table sector)\n", tables,
                static_cast<unsigned long long>(count), static_cast<double>(count) / static_cast<double>(oneTable));
  }

  if (!qemu::qemuAvailable()) throw std::runtime_error("qemu-system-i386 is missing (scripts/setup.sh)");
  DiskImage v2Disk(dir / "v2.img", kDiskSectors);
  activePartition(v2Disk);
  test::installV2(v2Disk, 0x80);
  DiskImage syslinuxDisk(dir / "syslinux.img", kDiskSectors);
  activePartition(syslinuxDisk);
  syslinuxDisk.installMbrCode(test::syslinuxMbrCode());
  std::vector<double> v2Seconds;
  std::vector<double> syslinuxSeconds;
  for (int boot = 0; boot < kQemuBoots; ++boot) {
    v2Seconds.push_back(secondsUntil(v2Disk, [](qemu::QemuMachine& machine) {
      return qemu::screenText(machine.screen()).find(kMenuKeyWait) != std::string::npos;
    }));
    syslinuxSeconds.push_back(secondsUntil(syslinuxDisk, [](qemu::QemuMachine& machine) {
      return machine.debugOutput().find("PBR lba=") != std::string::npos;
    }));
  }
  const double v2 = median(v2Seconds);
  const double syslinux = median(syslinuxSeconds);
  std::printf("QEMU power-on to the V2 menu's key wait:     %7.1f ms  (median of %d)\n", v2 * 1e3, kQemuBoots);
  std::printf("QEMU power-on to SYSLINUX mbr.bin's hand-off: %6.1f ms  (median of %d)\n", syslinux * 1e3, kQemuBoots);
  std::printf("ratio, V2 menu to SYSLINUX mbr.bin:            %6.2f     (QEMU's start and SeaBIOS's POST in both)\n",
              v2 / syslinux);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kavrex::bench

int main() { return kavrex::bench::reportingFailures("bench_v2_menu", kavrex::bench::run); }

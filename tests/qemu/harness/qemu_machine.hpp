#pragma once
// A real PC for tests: qemu-system-i386 with SeaBIOS, headless, on disk
// images. The machine starts in the constructor and is always torn down by
// the destructor (SIGTERM, then SIGKILL after a short grace, then reaped);
// QEMU also dies with the test process if that is killed. Every wait has a
// timeout and the whole run a deadline, after which QEMU is stopped and
// every call throws; a wait the deadline cuts short ends exactly there.
//
// Output of the machine: the text screen (B8000h, read over QMP), port
// E9h (QEMU's isa-debugcon) and COM1, each logged to a file. Input: keys
// over QMP.
//
// SeaBIOS writes its banner and "Booting from Hard Disk..." to the screen
// before the boot sector runs; a boot sector that clears the screen (or a
// test that looks only at the rows it wrote) is unaffected.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
class ChildProcess;
}  // namespace kavrex::test

namespace kavrex::qemu {

// The tests' small disk: 8 MiB of 16 heads x 63 sectors. QEMU takes a
// disk's BIOS geometry from the end C/H/S of its first entry, so a disk whose
// first partition ends on a cylinder boundary keeps that geometry.
inline constexpr std::uint64_t kQemuDiskSectors = 16384;
inline constexpr std::uint32_t kQemuCylinder = 16 * 63;

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

struct QemuOptions {
  std::vector<std::filesystem::path> hardDisks;  // 80h, 81h, ... (IDE, at most four)
  std::optional<std::filesystem::path> floppy;   // A:
  bool bootFromFloppy = false;
  // The whole run, counted from the moment QEMU answers (its start has a
  // timeout of its own).
  std::chrono::milliseconds deadline{60000};
  // BIOS heads and sectors per track of each hard disk, in the same order
  // (cylinders follow from the image size). Without one, QEMU guesses: it
  // takes heads and sectors from the end C/H/S of the first used entry of
  // the MBR, which is right only when that partition ends on a cylinder
  // boundary; with no table, or more than 16 heads there, it goes by the
  // size. platform/drives/default_geometry.cpp has the whole measured rule.
  std::vector<std::optional<test::ImageGeometry>> hardDiskGeometries;
  // SeaBIOS's "Press ESC for boot menu" pause before the boot, so that a
  // test can press a key that the boot code finds held (0: no pause).
  std::chrono::milliseconds bootMenuPause{0};
  // A PC that can run a 64-bit operating system (qemu-system-x86_64, the
  // same SeaBIOS), with this much memory; the boot code sees no difference.
  bool longModeCpu = false;
  unsigned memoryMiB = 16;
};

class QmpClient;

// Whether qemu-system-i386 is on the PATH.
bool qemuAvailable();

class QemuMachine {
 public:
  explicit QemuMachine(QemuOptions options);  // starts it; throws when it cannot
  ~QemuMachine();                              // always tears down
  QemuMachine(const QemuMachine&) = delete;
  QemuMachine& operator=(const QemuMachine&) = delete;

  std::string debugOutput();  // port E9h bytes so far
  bool waitForDebugOutput(std::string_view text, std::chrono::milliseconds timeout);
  std::string serialOutput();  // what went out of COM1 so far
  bool waitForSerialOutput(std::string_view text, std::chrono::milliseconds timeout);
  std::vector<std::string> screen();  // 25 rows of 80 characters
  // `size` bytes of the guest's memory from a physical address.
  std::vector<std::uint8_t> memory(std::uint32_t address, std::size_t size);
  bool waitForScreenText(std::string_view text, std::chrono::milliseconds timeout);
  // Keys by QEMU qcode ("ret", "up", "a", "esc", "f1"): pressed and
  // released at once; keys sent in a row arrive in order, and the BIOS
  // buffers up to 15 of them.
  void sendKey(std::string_view qcode);
  void sendShiftedKey(std::string_view qcode);  // with Shift, released after
  void holdShift(bool down);                    // left Shift down or up

  bool running();       // QEMU has not exited
  std::string log();    // what QEMU wrote to its stdout and stderr
  pid_t processId() const;  // -1 once reaped

 private:
  void start();
  void checkDeadline();
  std::chrono::steady_clock::time_point waitEnd(std::chrono::milliseconds timeout) const;
  void stop();
  std::string readMemory(std::uint32_t address, std::size_t size);
  std::vector<std::string> readScreen();
  void sendEvents(const std::vector<std::string>& events);
  bool waitForFileText(const std::string& name, std::string_view text, std::chrono::milliseconds timeout);

  QemuOptions options_;
  test::TempDir dir_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();  // set once QEMU answers
  std::unique_ptr<test::ChildProcess> qemu_;
  std::unique_ptr<QmpClient> qmp_;
};

// The rows joined with '\n', for messages of failed asserts.
std::string screenText(const std::vector<std::string>& rows);

}  // namespace kavrex::qemu

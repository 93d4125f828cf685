#include "tests/qemu/harness/qemu_machine.hpp"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "tests/qemu/harness/qmp_client.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/file_text_wait.hpp"

namespace kavrex::qemu {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kQemuProgram = "qemu-system-i386";
constexpr const char* kLongModeQemuProgram = "qemu-system-x86_64";
constexpr std::size_t kMaxIdeDisks = 4;  // two channels, master and slave
constexpr std::uint64_t kMaxBiosCylinders = 16383;
constexpr std::uint32_t kTextScreenAddress = 0xB8000;
constexpr std::size_t kTextScreenBytes = kScreenRows * kScreenColumns * 2;  // character, attribute
constexpr milliseconds kStartTimeout{10000};
// One QMP command may take this long even at the end of the run's deadline,
// so a run ends at most this much after it.
constexpr milliseconds kCommandTimeout{5000};
constexpr milliseconds kTeardownGrace{1000};
constexpr milliseconds kPollInterval{20};

// QEMU's option syntax doubles a comma that belongs to a value.
std::string optionValue(const std::filesystem::path& path) {
  std::string out;
  for (const char c : path.string()) {
    out += c;
    if (c == ',') out += ',';
  }
  return out;
}

std::string qcodeKey(std::string_view qcode) {
  return "{\"type\":\"qcode\",\"data\":" + jsonString(qcode) + "}";
}

std::string keyEvent(std::string_view qcode, bool down) {
  return std::string("{\"type\":\"key\",\"data\":{\"down\":") + (down ? "true" : "false") +
         ",\"key\":" + qcodeKey(qcode) + "}}";
}

// The logical (BIOS) geometry QEMU hands to SeaBIOS for one disk. SeaBIOS
// keeps one cylinder back: INT 13h 08h reports cylinders - 2 as the last.
std::string biosGeometryProperties(const std::filesystem::path& image,
                                   const test::ImageGeometry& geometry) {
  const std::uint64_t sectors = std::filesystem::file_size(image) / 512;
  const std::uint64_t cylinders =
      std::clamp<std::uint64_t>(sectors / (geometry.heads * geometry.sectorsPerTrack), 1, kMaxBiosCylinders);
  return ",lcyls=" + std::to_string(cylinders) + ",lheads=" + std::to_string(geometry.heads) +
         ",lsecs=" + std::to_string(geometry.sectorsPerTrack);
}

std::vector<std::string> qemuArguments(const QemuOptions& options, const test::TempDir& dir) {
  std::vector<std::string> args{
      options.longModeCpu ? kLongModeQemuProgram : kQemuProgram, "-nodefaults", "-no-user-config",
      "-machine", "pc", "-m", std::to_string(options.memoryMiB),
      // A VGA gives the text screen at B8000h; -nodefaults would leave none.
      "-display", "none", "-vga", "std",
      // A triple fault ends the run instead of rebooting into the same fault.
      "-no-reboot",
      "-debugcon", "file:" + optionValue(dir / "debugcon.out"),
      "-global", "isa-debugcon.iobase=0xe9",
      "-serial", "file:" + optionValue(dir / "serial.out"),
      "-qmp", "unix:" + optionValue(dir / "qmp.sock") + ",server=on,wait=off"};
  for (std::size_t i = 0; i < options.hardDisks.size(); ++i) {
    const std::string id = "hd" + std::to_string(i);
    args.push_back("-drive");
    args.push_back("file=" + optionValue(options.hardDisks[i]) + ",format=raw,if=none,id=" + id);
    // Primary master, primary slave, secondary master, secondary slave:
    // SeaBIOS numbers the disks it finds in this order, 80h first.
    std::string device = "ide-hd,drive=" + id + ",bus=ide." + std::to_string(i / 2) +
                         ",unit=" + std::to_string(i % 2);
    if (i < options.hardDiskGeometries.size() && options.hardDiskGeometries[i]) {
      device += biosGeometryProperties(options.hardDisks[i], *options.hardDiskGeometries[i]);
    }
    args.push_back("-device");
    args.push_back(device);
  }
  if (options.floppy) {
    args.push_back("-drive");
    args.push_back("file=" + optionValue(*options.floppy) + ",format=raw,if=floppy,index=0");
  }
  args.push_back("-boot");
  std::string boot = options.bootFromFloppy ? "order=a" : "order=c";
  if (options.bootMenuPause.count() > 0) {
    boot += ",menu=on,splash-time=" + std::to_string(options.bootMenuPause.count());
  }
  args.push_back(boot);
  return args;
}

void checkOptions(const QemuOptions& options) {
  if (options.hardDisks.size() > kMaxIdeDisks) {
    throw std::invalid_argument("QEMU harness: at most four hard disks (IDE)");
  }
  if (options.bootFromFloppy && !options.floppy) {
    throw std::invalid_argument("QEMU harness: boot from floppy without a floppy image");
  }
  if (options.hardDisks.empty() && !options.floppy) {
    throw std::invalid_argument("QEMU harness: no disk to boot");
  }
}

}  // namespace

bool qemuAvailable() { return test::programAvailable(kQemuProgram); }

std::string screenText(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  return text;
}

QemuMachine::QemuMachine(QemuOptions options)
    : options_(std::move(options)) {
  checkOptions(options_);
  if (!qemuAvailable()) {
    throw std::runtime_error(
        "qemu-system-i386 is not on the PATH: install the Debian packages qemu-system-x86 and "
        "seabios (scripts/setup.sh does)");
  }
  try {
    start();
  } catch (...) {
    stop();
    throw;
  }
}

QemuMachine::~QemuMachine() { stop(); }

// QEMU dies with the test process, even when that is killed outright.
void QemuMachine::start() {
  test::ChildProgram program;
  program.args = qemuArguments(options_, dir_);
  program.outputFile = dir_ / "qemu.log";
  qemu_ = std::make_unique<test::ChildProcess>(program);

  try {
    qmp_ = std::make_unique<QmpClient>(dir_ / "qmp.sock", kStartTimeout);
  } catch (const QmpError& error) {
    stop();
    throw std::runtime_error(std::string("QEMU did not start: ") + error.what() + "\n" + log());
  }
  // From here: however long a loaded host took to start QEMU, the run gets
  // its whole deadline.
  deadline_ = Clock::now() + options_.deadline;
}

void QemuMachine::stop() {
  qmp_.reset();
  if (qemu_) qemu_->stop(kTeardownGrace);
}

bool QemuMachine::running() {
  if (qemu_ && qemu_->running()) return true;
  qmp_.reset();
  return false;
}

pid_t QemuMachine::processId() const { return qemu_ ? qemu_->processId() : -1; }

std::string QemuMachine::log() { return test::readWholeFile(dir_ / "qemu.log"); }

void QemuMachine::checkDeadline() {
  if (Clock::now() < deadline_) return;
  stop();
  throw std::runtime_error("QEMU run passed its deadline of " +
                           std::to_string(options_.deadline.count()) + " ms");
}

// A time point, not a duration: a wait cut short by the deadline ends at
// the deadline itself, so the next call sees it has passed.
Clock::time_point QemuMachine::waitEnd(milliseconds timeout) const {
  return std::min(Clock::now() + timeout, deadline_);
}

std::string QemuMachine::debugOutput() {
  checkDeadline();
  return test::readWholeFile(dir_ / "debugcon.out");
}

bool QemuMachine::waitForDebugOutput(std::string_view text, milliseconds timeout) {
  return waitForFileText("debugcon.out", text, timeout);
}

std::string QemuMachine::serialOutput() {
  checkDeadline();
  return test::readWholeFile(dir_ / "serial.out");
}

bool QemuMachine::waitForSerialOutput(std::string_view text, milliseconds timeout) {
  return waitForFileText("serial.out", text, timeout);
}

bool QemuMachine::waitForFileText(const std::string& name, std::string_view text, milliseconds timeout) {
  checkDeadline();
  return test::waitForFileText(dir_ / name, text, waitEnd(timeout), [this] { return running(); });
}

std::string QemuMachine::readMemory(std::uint32_t address, std::size_t size) {
  if (!running()) throw std::runtime_error("QEMU has exited:\n" + log());
  const auto file = dir_ / "memory.bin";
  qmp_->execute("pmemsave",
                "{\"val\":" + std::to_string(address) + ",\"size\":" + std::to_string(size) +
                    ",\"filename\":" + jsonString(file.string()) + "}",
                kCommandTimeout);
  std::string dump = test::readWholeFile(file);
  if (dump.size() != size) throw std::runtime_error("QEMU harness: short memory dump");
  return dump;
}

std::vector<std::uint8_t> QemuMachine::memory(std::uint32_t address, std::size_t size) {
  checkDeadline();
  const std::string dump = readMemory(address, size);
  return {dump.begin(), dump.end()};
}

std::vector<std::string> QemuMachine::readScreen() {
  const std::string dump = readMemory(kTextScreenAddress, kTextScreenBytes);
  std::vector<std::string> rows;
  for (int row = 0; row < kScreenRows; ++row) {
    std::string text;
    for (int column = 0; column < kScreenColumns; ++column) {
      const char c = dump[static_cast<std::size_t>(row * kScreenColumns + column) * 2];
      // Memory a mode set never touched holds zeros; they read as blanks.
      text += c == '\0' ? ' ' : c;
    }
    rows.push_back(std::move(text));
  }
  return rows;
}

std::vector<std::string> QemuMachine::screen() {
  checkDeadline();
  return readScreen();
}

bool QemuMachine::waitForScreenText(std::string_view text, milliseconds timeout) {
  checkDeadline();
  const auto until = waitEnd(timeout);
  for (;;) {
    if (!running()) return false;
    if (screenText(readScreen()).find(text) != std::string::npos) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Keys go in as input events, press and release in one command. QMP's
// send-key would release after a 100 ms hold on QEMU's timer, and such a
// late Shift release would undo a holdShift that came in between.
void QemuMachine::sendEvents(const std::vector<std::string>& events) {
  checkDeadline();
  std::string list;
  for (const auto& event : events) list += (list.empty() ? "" : ",") + event;
  qmp_->execute("input-send-event", "{\"events\":[" + list + "]}", kCommandTimeout);
}

void QemuMachine::sendKey(std::string_view qcode) {
  sendEvents({keyEvent(qcode, true), keyEvent(qcode, false)});
}

void QemuMachine::sendShiftedKey(std::string_view qcode) {
  sendEvents({keyEvent("shift", true), keyEvent(qcode, true), keyEvent(qcode, false),
              keyEvent("shift", false)});
}

void QemuMachine::holdShift(bool down) { sendEvents({keyEvent("shift", down)}); }

}  // namespace kavrex::qemu

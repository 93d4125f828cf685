#include "tests/bochs/harness/bochs_machine.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/child_process.hpp"
#include "tests/support/file_text_wait.hpp"
#include "tests/support/tmux_session.hpp"

namespace kavrex::bochs {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kBochsProgram = "bochs";
constexpr const char* kBiosImage = "/usr/share/bochs/BIOS-bochs-latest";
constexpr const char* kVgaBiosImage = "/usr/share/vgabios/vgabios.bin";
constexpr std::size_t kMaxIdeDisks = 4;  // two channels, master and slave
constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr milliseconds kStartTimeout{15000};
constexpr milliseconds kTeardownGrace{300};
constexpr milliseconds kPollInterval{20};
// Bochs announces the pseudo-terminal its text display draws into.
const std::regex kDisplayLine(R"re(Bochs connected to screen "([^"]+)")re");

const char* const kDiskSlots[kMaxIdeDisks] = {"ata0-master", "ata0-slave", "ata1-master", "ata1-slave"};

// bochsrc reads a value up to the next comma or blank.
void checkConfigWord(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (text.find_first_of(", \t\n\"") != std::string::npos) {
    throw std::invalid_argument("Bochs harness: an image path without commas, blanks or quotes: " + text);
  }
}

std::string diskLine(std::size_t slot, const BochsDisk& disk) {
  checkConfigWord(disk.image);
  const std::uint64_t sectors = std::filesystem::file_size(disk.image) / 512;
  if (sectors == 0 || sectors % kBochsCylinder != 0) {
    throw std::invalid_argument("Bochs harness: " + disk.image.string() + " is not whole cylinders of " +
                                std::to_string(kBochsCylinder) + " sectors");
  }
  return std::string(kDiskSlots[slot]) + ": type=disk, path=" + disk.image.string() +
         ", mode=flat, cylinders=" + std::to_string(sectors / kBochsCylinder) +
         ", heads=" + std::to_string(kBochsHeads) + ", spt=" + std::to_string(kBochsSectorsPerTrack) +
         ", translation=" + std::string(translationName(disk.translation)) + "\n";
}

// Virtual time runs with the instructions (sync=none): the BIOS's waits
// pass at once and a run does not depend on the host's load. A panic ends
// Bochs instead of asking at its console. The log keeps the BIOS's lines
// alone: code that runs away (a boot sector of zeros) makes the CPU log
// gigabytes a minute.
std::string configText(const BochsOptions& options, const std::filesystem::path& logFile) {
  std::string text = std::string("megs: 16\n") + "romimage: file=" + kBiosImage + "\n" +
                     "vgaromimage: file=" + kVgaBiosImage + "\n" +
                     "ata0: enabled=1, ioaddr1=0x1f0, ioaddr2=0x3f0, irq=14\n"
                     "ata1: enabled=1, ioaddr1=0x170, ioaddr2=0x370, irq=15\n";
  for (std::size_t i = 0; i < options.hardDisks.size(); ++i) text += diskLine(i, options.hardDisks[i]);
  text += "boot: disk\n"
          "display_library: term\n"
          "port_e9_hack: enabled=1\n"
          "speaker: enabled=0\n"
          "clock: sync=none, time0=local\n"
          "panic: action=fatal\n"
          "error: action=ignore\n"
          "info: action=ignore, biosdev=report\n"
          "log: " + logFile.string() + "\n";
  return text;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out.flush()) throw std::runtime_error("Bochs harness: cannot write " + path.string());
}

}  // namespace

std::string_view translationName(Translation translation) {
  switch (translation) {
    case Translation::automatic: return "auto";
    case Translation::none: return "none";
    case Translation::lba: return "lba";
    case Translation::large: return "large";
    case Translation::rechs: return "rechs";
  }
  return "auto";
}

bool bochsAvailable() { return test::programAvailable(kBochsProgram); }

BochsMachine::BochsMachine(BochsOptions options) : options_(std::move(options)) {
  if (options_.hardDisks.empty() || options_.hardDisks.size() > kMaxIdeDisks) {
    throw std::invalid_argument("Bochs harness: one to four hard disks (IDE)");
  }
  if (!bochsAvailable()) {
    throw std::runtime_error(
        "bochs is not on the PATH: install the Debian packages bochs, bochs-term, bochsbios and vgabios "
        "(scripts/setup.sh does)");
  }
  deadline_ = Clock::now() + options_.deadline;
  try {
    start();
    attachDisplay();
  } catch (...) {
    stop();
    throw;
  }
}

BochsMachine::~BochsMachine() { stop(); }

// Debian's Bochs carries its debugger, which stops before the first
// instruction; its command file lets the machine run on. The display's
// curses gets the window's size and terminal type, as it cannot ask the
// terminal it draws into before that is attached.
void BochsMachine::start() {
  writeFile(dir_ / "bochsrc", configText(options_, dir_ / "bochs.log"));
  writeFile(dir_ / "debugger.rc", "continue\n");
  test::ChildProgram program;
  program.args = {kBochsProgram, "-q", "-unlock", "-f", (dir_ / "bochsrc").string(), "-rc",
                  (dir_ / "debugger.rc").string()};
  program.environment = {"TERM=screen", "LINES=" + std::to_string(kScreenRows),
                         "COLUMNS=" + std::to_string(kScreenColumns)};
  program.workingDir = dir_.path();
  program.outputFile = dir_ / "bochs.out";
  bochs_ = std::make_unique<test::ChildProcess>(program);
}

// The window's shell puts the pseudo-terminal in raw mode (no echo of the
// display's output back as keys, no line editing of the keys) and copies
// both ways between it and the window.
void BochsMachine::attachDisplay() {
  const auto until = std::min(Clock::now() + kStartTimeout, deadline_);
  std::smatch match;
  for (;;) {
    const std::string err = test::readWholeFile(dir_ / "bochs.out");
    if (std::regex_search(err, match, kDisplayLine)) break;
    if (!bochs_->running() || Clock::now() >= until) {
      throw std::runtime_error("Bochs did not start its display:\n" + err + biosLog());
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  const std::string terminal = test::shellQuoted(match[1].str());
  const std::string relay = "stty -F " + terminal + " raw -echo && stty raw -echo && { cat " + terminal +
                            " & exec cat > " + terminal + "; }";
  display_ = std::make_unique<test::TmuxSession>(dir_.path(), relay, kScreenColumns, kScreenRows);
}

void BochsMachine::stop() {
  if (bochs_) bochs_->stop(kTeardownGrace);
  display_.reset();
}

bool BochsMachine::running() { return bochs_ && bochs_->running(); }

pid_t BochsMachine::processId() const { return bochs_ ? bochs_->processId() : -1; }

void BochsMachine::checkDeadline() {
  if (Clock::now() < deadline_) return;
  stop();
  throw std::runtime_error("Bochs run passed its deadline of " + std::to_string(options_.deadline.count()) +
                           " ms");
}

Clock::time_point BochsMachine::waitEnd(milliseconds timeout) const {
  return std::min(Clock::now() + timeout, deadline_);
}

std::string BochsMachine::biosLog() {
  std::istringstream lines(test::readWholeFile(dir_ / "bochs.log"));
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("[BIOS  ]") != std::string::npos) kept += line + "\n";
  }
  return kept;
}

std::string BochsMachine::debugOutput() {
  checkDeadline();
  return test::readWholeFile(dir_ / "bochs.out");
}

bool BochsMachine::waitForDebugOutput(std::string_view text, milliseconds timeout) {
  checkDeadline();
  return test::waitForFileText(dir_ / "bochs.out", text, waitEnd(timeout), [this] { return running(); });
}

std::string BochsMachine::screen() {
  checkDeadline();
  return display_->screen();
}

bool BochsMachine::waitForScreenText(std::string_view text, milliseconds timeout) {
  checkDeadline();
  const auto until = waitEnd(timeout);
  for (;;) {
    if (!running()) return false;
    if (display_->screen().find(text) != std::string::npos) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void BochsMachine::sendKey(const std::string& key) {
  checkDeadline();
  display_->sendKeys({key});
}

}  // namespace kavrex::bochs

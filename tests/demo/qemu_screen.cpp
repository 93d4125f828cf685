// The demo's window on a real BIOS: boots a disk image as HDD#1 under
// SeaBIOS in qemu-system-i386, headless, through the QEMU harness of the qemu
// tests (screen by QMP pmemsave of B8000h, keys by QMP send-key, the whole
// run bounded in time and QEMU always reaped).
//   qemu_screen IMAGE TEXT [KEY TEXT]...
// Waits until TEXT is on the screen and prints the screen; then, for each
// KEY (a QEMU key name: ret, down, esc, a ...), presses it, waits for the
// next TEXT and prints the screen again. Exit status 0 when every TEXT came,
// 1 when one did not (the screen it reached is printed) or QEMU failed, 2
// for a wrong command line.

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/qemu/harness/qemu_machine.hpp"

namespace {

using namespace std::chrono_literals;

constexpr auto kTextTimeout = 20s;
constexpr auto kRunDeadline = 90s;

// 25 rows without trailing blanks, as kavrex prints the screen of its PC.
void printScreen(const std::vector<std::string>& rows) {
  for (const std::string& row : rows) {
    const std::size_t end = row.find_last_not_of(' ');
    std::printf("%s\n", end == std::string::npos ? "" : row.substr(0, end + 1).c_str());
  }
  std::fflush(stdout);
}

bool waitAndPrint(kavrex::qemu::QemuMachine& machine, const std::string& text) {
  const bool seen = machine.waitForScreenText(text, kTextTimeout);
  printScreen(machine.screen());
  if (!seen) std::fprintf(stderr, "qemu_screen: \"%s\" did not come on the screen\n", text.c_str());
  return seen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 != 1) {
    std::fprintf(stderr, "usage: qemu_screen IMAGE TEXT [KEY TEXT]...\n");
    return 2;
  }
  try {
    kavrex::qemu::QemuOptions options;
    options.hardDisks.push_back(argv[1]);
    options.deadline = kRunDeadline;
    kavrex::qemu::QemuMachine machine(options);
    if (!waitAndPrint(machine, argv[2])) return 1;
    for (int i = 3; i < argc; i += 2) {
      machine.sendKey(argv[i]);
      std::printf("(key %s)\n", argv[i]);
      if (!waitAndPrint(machine, argv[i + 1])) return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qemu_screen: %s\n", error.what());
    return 1;
  }
}

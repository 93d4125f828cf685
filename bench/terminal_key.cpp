// The terminal front-end's answer to a key: `kavrex --boot` on a V1 install
// runs in a pseudo-terminal of 80 x 25 as a terminal emulator would run it,
// and each key (Up and Down in turn, as the terminal sends them) is timed
// from its write until the whole redrawn screen has come back. That
// span holds the terminal's read, the key reaching the PC's keyboard, the
// block's redraw in the emulated PC and ncurses writing what changed. The
// figure is the median key; the 90th percentile shows the spread. At the end
// Ctrl-C must stop the run with status 130, or the figure is not printed.
//
// Usage: bench_terminal_key [keys]   (default 200)

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_disk.hpp"
#include "bench/bench_main.hpp"
#include "bench/timing.hpp"
#include "common/partition_entry.hpp"
#include "ipl1/ipl1_image.hpp"

namespace kavrex::bench {
namespace {

constexpr int kDefaultKeys = 200;
constexpr std::uint64_t kDiskSectors = 16 * 16 * 63;  // 8 MiB, 16 heads x 63 sectors
constexpr int kTimeoutMs = 5000;
// What an xterm sends for Up and Down once a program has asked for its
// keypad keys (ncurses does), and Ctrl-C.
constexpr std::string_view kUp = "\x1bOA";
constexpr std::string_view kDown = "\x1bOB";
constexpr std::string_view kCtrlC = "\x03";
constexpr int kExitInterrupted = 130;

// The V1 block with two partitions, the second active: its grid shows at
// once, and Up and Down move the selection between them.
void writeV1Image(const std::filesystem::path& image) {
  std::vector<std::uint8_t> mbr(kSectorBytes, 0);
  std::copy(images::ipl1Block.begin(), images::ipl1Block.end(), mbr.begin());
  PartitionEntry first;
  first.type = 0x06;
  first.start = Chs{1, 0, 1};
  first.end = Chs{2, 15, 63};
  first.startLba = 16 * 63;
  first.sizeSectors = 2 * 16 * 63;
  PartitionEntry second = first;
  second.bootFlag = kBootFlagActive;
  second.type = 0x07;
  second.start = Chs{4, 0, 1};
  second.end = Chs{5, 15, 63};
  second.startLba = 4 * 16 * 63;
  storePartitionEntry(mbr, 0, first);
  storePartitionEntry(mbr, 1, second);
  mbr[kBootSignatureOffset] = kBootSignatureLow;
  mbr[kBootSignatureOffset + 1] = kBootSignatureHigh;
  writeImage(image, kDiskSectors, mbr);
}

class PtyRun {
 public:
  PtyRun(const std::filesystem::path& image) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      setenv("TERM", "xterm", 1);
      const std::string path = image.string();
      execl(KAVREX_BINARY, KAVREX_BINARY, "--hdd", path.c_str(), "--boot", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  void type(std::string_view bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("cannot write to the terminal");
    }
  }

  // The bytes that came within `timeoutMs`, at least one read's worth;
  // throws when nothing came.
  std::string readSome(int timeoutMs = kTimeoutMs) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) != 1) throw std::runtime_error("the screen was not redrawn in time");
    std::array<char, 8192> chunk{};
    const ssize_t got = read(master_, chunk.data(), chunk.size());
    if (got <= 0) throw std::runtime_error("kavrex closed the terminal");
    return std::string(chunk.data(), static_cast<std::size_t>(got));
  }

  // Reads until the output so far holds `text`.
  void readUntil(std::string_view text) {
    std::string seen;
    while (seen.find(text) == std::string::npos) seen += readSome();
  }

  // Reads whatever is still on its way, until the terminal is quiet.
  std::string drainText() {
    pollfd ready{master_, POLLIN, 0};
    std::array<char, 8192> chunk{};
    std::string text;
    for (ssize_t got; poll(&ready, 1, 50) == 1 && (got = read(master_, chunk.data(), chunk.size())) > 0;) {
      text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return text;
  }

  int exitStatus() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) throw std::runtime_error("waitpid failed");
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

int measure(int keys) {
  TempDir dir;
  const std::filesystem::path image = dir.path() / "v1.img";
  writeV1Image(image);
  PtyRun run(image);
  run.readUntil("#14 00");
  run.drainText();

  // One key each way first: what ncurses writes for each is the whole
  // redraw that every later key of that way must bring.
  const std::array<std::string_view, 2> moves = {kUp, kDown};
  std::array<std::string, 2> redraws;
  for (std::size_t way = 0; way < moves.size(); ++way) {
    run.type(moves[way]);
    redraws[way] = run.readSome();
    redraws[way] += run.drainText();
    if (redraws[way].find('*') == std::string::npos) throw std::runtime_error("a key did not move the selection");
  }

  std::vector<double> seconds;
  for (int k = 0; k < keys; ++k) {
    const std::size_t way = static_cast<std::size_t>(k % 2);
    const Clock::time_point start = Clock::now();
    run.type(moves[way]);
    std::string redrawn;
    while (redrawn.size() < redraws[way].size()) redrawn += run.readSome();
    seconds.push_back(secondsSince(start));
    if (redrawn != redraws[way]) throw std::runtime_error("a key brought another redraw than the first of its way");
  }
  run.type(kCtrlC);
  const int status = run.exitStatus();
  if (status != kExitInterrupted) {
    throw std::runtime_error("Ctrl-C ended the run with status " + std::to_string(status));
  }

  std::printf("key to redrawn screen, kavrex --boot on a V1 install in an 80x25 pseudo-terminal, %d keys\n", keys);
  std::printf("  median           %8.3f ms\n", median(seconds) * 1e3);
  std::printf("  90th percentile  %8.3f ms\n", percentile(seconds, 0.9) * 1e3);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kavrex::bench

int main(int argc, char** argv) {
  using namespace kavrex::bench;
  return reportingFailures("bench_terminal_key",
                           [&] { return measure(runsArgument("bench_terminal_key", argc, argv, kDefaultKeys)); });
}

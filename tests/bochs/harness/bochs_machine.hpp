#pragma once
// A second real PC for tests: Bochs with its own BIOS (bochsbios) and the
// LGPL VGA BIOS, headless, on disk images. Bochs's text display ("term")
// draws into a pseudo-terminal of its own; a tmux window of the machine's
// own attaches to it, so the screen comes out by capture-pane and keys go
// in by send-keys. Port E9h (Bochs's E9 hack) goes to Bochs's output,
// which the machine keeps in a file.
//
// The machine starts in the constructor and is always torn down by the
// destructor; Bochs also dies with the test process. Every wait has a
// timeout and the whole run a deadline, after which Bochs is stopped and
// every call throws.
//
// Each disk is a flat image of 16 heads x 63 sectors a cylinder (the
// physical geometry an IDE disk reports); the BIOS derives the geometry it
// reports at INT 13h from it by the disk's translation.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
class ChildProcess;
class TmuxSession;
}  // namespace kavrex::test

namespace kavrex::bochs {

inline constexpr std::uint32_t kBochsHeads = 16;
inline constexpr std::uint32_t kBochsSectorsPerTrack = 63;
inline constexpr std::uint32_t kBochsCylinder = kBochsHeads * kBochsSectorsPerTrack;

// How the BIOS turns the physical geometry into the one INT 13h reports.
// automatic is Bochs's own choice ("auto"): none for up to 1024 cylinders,
// lba above (255 heads).
enum class Translation { automatic, none, lba, large, rechs };

// The value as bochsrc spells it.
std::string_view translationName(Translation translation);

struct BochsDisk {
  std::filesystem::path image;  // whole cylinders of kBochsCylinder sectors
  Translation translation = Translation::automatic;
};

struct BochsOptions {
  std::vector<BochsDisk> hardDisks;  // 80h, 81h, ... (IDE, at most four)
  // The whole run, counted from the start of Bochs.
  std::chrono::milliseconds deadline{120000};
};

// Whether bochs is on the PATH.
bool bochsAvailable();

class BochsMachine {
 public:
  explicit BochsMachine(BochsOptions options);  // starts it; throws when it cannot
  ~BochsMachine();                              // always tears down
  BochsMachine(const BochsMachine&) = delete;
  BochsMachine& operator=(const BochsMachine&) = delete;

  // Bochs's output so far (standard output and error): the port E9h bytes
  // among its own lines.
  std::string debugOutput();
  bool waitForDebugOutput(std::string_view text, std::chrono::milliseconds timeout);
  // The text screen as the display shows it, one line a row.
  std::string screen();
  bool waitForScreenText(std::string_view text, std::chrono::milliseconds timeout);
  // tmux key names: "Enter", "Down", "Left", or characters ("b", "B").
  void sendKey(const std::string& key);
  // The BIOS's lines of Bochs's log: the geometry it chose for each disk,
  // the INT 13h calls it refused.
  std::string biosLog();
  bool running();                 // Bochs has not exited
  pid_t processId() const;        // -1 once reaped

 private:
  void start();
  void attachDisplay();
  void checkDeadline();
  std::chrono::steady_clock::time_point waitEnd(std::chrono::milliseconds timeout) const;
  void stop();

  BochsOptions options_;
  test::TempDir dir_;
  std::chrono::steady_clock::time_point deadline_;
  std::unique_ptr<test::ChildProcess> bochs_;
  std::unique_ptr<test::TmuxSession> display_;
};

}  // namespace kavrex::bochs

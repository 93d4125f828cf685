#pragma once
// The terminal as the PC's screen and keyboard, through ncurses: full-screen,
// no echo, keys one at a time with the arrow keys decoded, the PC's 80 x 25
// text screen drawn at its top left. The terminal is restored when the
// object goes, on every way out of its scope.

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/bios/video.hpp"

struct screen;

namespace kavrex::tool::terminal {

class TerminalScreen {
 public:
  // Takes over the terminal on these streams; refused with a message (the
  // terminal left as it was) when it cannot be driven or is smaller than
  // 80 x 25.
  static std::variant<std::unique_ptr<TerminalScreen>, std::string> open(std::FILE* in, std::FILE* out);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Shows the screen and its cursor as they stand.
  void draw(const platform::Video& video);
  // The next key code (ncurses getch()) within `timeout`; nothing when none
  // came, or a signal cut the wait short.
  std::optional<int> readCode(std::chrono::milliseconds timeout);

 private:
  explicit TerminalScreen(::screen* session) : session_(session) {}

  ::screen* session_;
};

}  // namespace kavrex::tool::terminal

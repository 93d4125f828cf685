#include "tool/terminal/terminal_screen.hpp"

#include <curses.h>

#include <algorithm>

#include "tool/terminal/screen_text.hpp"

namespace kavrex::tool::terminal {
namespace {

// How long ESC waits for the rest of an escape sequence before it counts as
// the ESC key: long enough for a terminal's own sequences, short enough for
// a person.
constexpr int kEscapeDelayMs = 25;

enum CursorVisibility { kCursorOff = 0, kCursorNormal = 1 };

// Ends a session that newterm started: the terminal back in its own mode,
// the session's memory freed.
void endSession(::screen* session) {
  set_term(session);
  endwin();
  delscreen(session);
}

std::string tooSmall(int rows, int columns) {
  return "the terminal is " + std::to_string(columns) + "x" + std::to_string(rows) + ", smaller than the PC's screen of " +
         std::to_string(platform::kScreenColumns) + "x" + std::to_string(platform::kScreenRows);
}

}  // namespace

std::variant<std::unique_ptr<TerminalScreen>, std::string> TerminalScreen::open(std::FILE* in,
                                                                               std::FILE* out) {
  std::fflush(out);
  use_tioctl(TRUE);  // the size the terminal reports, not a stale LINES or COLUMNS
  ::screen* session = newterm(nullptr, out, in);
  if (session == nullptr) return std::string("the terminal cannot be driven (is TERM set right?)");
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (rows < platform::kScreenRows || columns < platform::kScreenColumns) {
    endSession(session);
    return tooSmall(rows, columns);
  }
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(kEscapeDelayMs);
  return std::unique_ptr<TerminalScreen>(new TerminalScreen(session));
}

TerminalScreen::~TerminalScreen() { endSession(session_); }

void TerminalScreen::draw(const platform::Video& video) {
  for (std::uint8_t row = 0; row < platform::kScreenRows; ++row) {
    mvaddnstr(row, 0, displayedRow(video, row).c_str(), platform::kScreenColumns);
  }
  const bool onScreen = video.cursorRow() < platform::kScreenRows && video.cursorColumn() < platform::kScreenColumns;
  if (video.cursorVisible() && onScreen) {
    curs_set(kCursorNormal);
    move(video.cursorRow(), video.cursorColumn());
  } else {
    curs_set(kCursorOff);
  }
  refresh();
}

std::optional<int> TerminalScreen::readCode(std::chrono::milliseconds timeout) {
  wtimeout(stdscr, static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0)));
  const int code = wgetch(stdscr);
  if (code == ERR) return std::nullopt;
  return code;
}

}  // namespace kavrex::tool::terminal

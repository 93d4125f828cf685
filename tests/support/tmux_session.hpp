#pragma once
// A program in a real terminal for the tests of the terminal front-end: a
// tmux server of the test's own (its socket in the test's folder, no user
// configuration), one window of the given size running a command under
// sh. Keys go in by send-keys, the screen comes out by capture-pane; every
// wait polls with a deadline. The server is killed with the object.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kavrex::test {

class TmuxSession {
 public:
  // `shellCommand` runs under sh -c in a window of columns x rows.
  TmuxSession(const std::filesystem::path& folder, const std::string& shellCommand, int columns, int rows);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names: "Down", "Enter", "Escape", "C-c", or characters ("A").
  void sendKeys(const std::vector<std::string>& keys);
  // The visible screen, one line a row, without trailing blanks.
  std::string screen();
  // Polls the screen until it shows `text`; false at the deadline.
  bool waitForText(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // tmux's own view of the terminal: the alternate screen (full-screen
  // programs) is in use, the cursor is shown.
  bool alternateScreen();
  bool cursorVisible();

 private:
  std::string tmux(std::vector<std::string> words);
  std::string paneFlag(const std::string& format);

  std::string socket_;
};

// A word as sh reads it: in single quotes.
std::string shellQuoted(const std::string& word);

}  // namespace kavrex::test

#pragma once
// kavrex in a real terminal (tmux) for the tests of its full-screen runs,
// and the check that it gave the terminal back as it found it.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tmux_session.hpp"

namespace kavrex::test {

// kavrex with `words` (as sh reads them, quoted where needed) in a terminal
// of columns x rows; after it, the shell says whether the terminal's modes
// are those from before, and the exit status. The shell outlives a Ctrl-C,
// as a person's interactive shell does: its trap holds the signal until
// kavrex is done, and kavrex starts with SIGINT as the system leaves it (a
// trap is not inherited).
inline TmuxSession kavrexInTerminal(const TempDir& dir, const std::string& words, int columns = 80, int rows = 25) {
  const std::string command = "trap : INT; before=$(stty -g); " + shellQuoted(kavrexBinary().string()) + " " + words +
                              "; status=$?; [ \"$(stty -g)\" = \"$before\" ] && echo 'modes kept'; "
                              "echo \"exit $status\"; exec sleep 600";
  return TmuxSession(dir.path(), command, columns, rows);
}

// The run ended with `exitLine` and left the terminal in its own modes, off
// the alternate screen and with its cursor.
inline void expectTerminalRestored(TmuxSession& terminal, const std::string& exitLine) {
  ASSERT_TRUE(terminal.waitForText(exitLine)) << terminal.screen();
  EXPECT_NE(terminal.screen().find("modes kept"), std::string::npos) << terminal.screen();
  EXPECT_FALSE(terminal.alternateScreen());
  EXPECT_TRUE(terminal.cursorVisible());
}

}  // namespace kavrex::test

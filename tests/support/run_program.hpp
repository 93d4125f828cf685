#pragma once
// Runs a real program of the host (sfdisk, mkfs.fat, tmux ...) with its
// words and a text on standard input, and gives back its exit code and
// everything it printed. No shell sees the words.

#include <string>
#include <string_view>
#include <vector>

namespace kavrex::test {

struct ToolRun {
  int exitCode = -1;   // -1 when a signal ended it
  std::string output;  // stdout and stderr together
};

// argv[0] is looked up on the PATH, then in /usr/sbin and /sbin, where the
// disk tools live and which a user's PATH may leave out. Throws when the
// program cannot be started.
ToolRun runProgram(std::vector<std::string> argv, std::string_view input = {});

}  // namespace kavrex::test

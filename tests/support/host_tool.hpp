#pragma once
// The real host tools the tests use where a user would (sfdisk, mkfs.fat,
// losetup, mount ...), run without a shell.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kavrex::test {

struct ToolRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Runs the tool with `args` behind its name and `input` on stdin. Each
// argument is one word: no shell sees it. `subject` (the image or device it
// works on) starts the message when the tool cannot be started.
ToolRun runTool(const std::string& program, const std::filesystem::path& subject,
                std::vector<std::string> args, std::string_view input);

// The same, throwing with the tool's output when it does not exit with 0.
void runToolOrThrow(const std::string& program, const std::filesystem::path& subject,
                    std::vector<std::string> args, std::string_view input = {});

// Writes a program's whole input. An input script is far below a pipe's
// capacity, so writing it all before reading the output cannot block on a
// full output pipe. A program that exits without reading must not take the
// test down with SIGPIPE: the signal is blocked for the write and a pending
// one taken back.
void writeWholeInput(int fd, std::string_view input);

}  // namespace kavrex::test

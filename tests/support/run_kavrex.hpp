#pragma once
// Runs the real kavrex binary as a user would: arguments, an answer text on
// standard input, and back its standard output, standard error and exit
// code. Every run is bounded in time; a run that overstays is killed.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavrex::test {

// Something a test does while the program waits at a prompt.
struct PromptAction {
  std::string text;              // the program's output up to the prompt ends with this
  std::function<void()> action;  // runs then; the input is given after it
  std::string answersBefore = {};  // given at once, for the questions before that prompt
};

// Where the program's standard output goes.
enum class OutputSink {
  captured,    // a pipe the test reads: KavrexResult::out
  closedPipe,  // a pipe whose reading end is closed before the program starts
  deviceFull,  // /dev/full: every write fails with ENOSPC
};

struct KavrexRun {
  std::vector<std::string> args;      // the words after the program name
  std::optional<std::string> input;   // standard input; absent: it ends at once
  std::filesystem::path workingDir;   // empty: the test's own
  std::chrono::milliseconds timeout{20000};
  // With one, standard input is a pipe that stays empty until standard
  // output shows the text and the action has run.
  std::optional<PromptAction> atPrompt;
  OutputSink output = OutputSink::captured;
  // Words before the binary, the first an absolute path: a program that
  // runs kavrex, as a tracer does.
  std::vector<std::string> launcher;
};

struct KavrexResult {
  std::string out;
  std::string err;
  int exitCode = -1;     // -1 when the program did not exit by itself
  int signal = 0;        // the signal that ended it, if one did
  bool timedOut = false;
};

KavrexResult runKavrexWith(const KavrexRun& run);

// The common case: arguments and, if given, the answers.
KavrexResult runKavrex(std::vector<std::string> args,
                       std::optional<std::string> input = std::nullopt);

// The binary under test (build/kavrex).
std::filesystem::path kavrexBinary();

}  // namespace kavrex::test

#pragma once
// The yes/no question every destructive command asks before it writes. The
// command names the question (" sure ", " ready ? "); the prompt prints it,
// appends " Y/N ? " and reads one line of standard input.

#include <cstdio>
#include <optional>
#include <string>

namespace kavrex::tool {

struct DiskAccess;

enum class Answer { yes, no, endOfInput };

// Reads lines from `in` until one answers: "y", "Y", "yes" (any case) for
// yes, "n", "N", "no" for no; any other line asks again. " Y/N ? " goes to
// `out` before each line, and to `echo` too unless it is nullptr. The end of
// the input (or a read error) is endOfInput, so the question never repeats
// forever.
Answer YesNoPrompt(std::FILE* in, std::FILE* out, std::FILE* echo = nullptr);

// How the run's questions are answered.
struct Questions {
  bool answerYes = false;      // --yes: every question is answered "y" at once
  std::FILE* echo = nullptr;   // a second place each question is asked (see questionEcho)
  // The first question that the input ended at, as printed without its
  // blanks ("sure ?"): every later question then gets no answer either.
  std::optional<std::string> unanswered;
};

// Where a question goes besides standard output: standard error when
// standard output is not a terminal but standard input is, so a person at
// the terminal sees what is asked while the output goes to a file.
std::FILE* questionEcho(std::FILE* out, std::FILE* in, std::FILE* err);

// Prints the question on the run's output (and its echo), then asks. True
// for yes. The end of input counts as no and is kept in access.questions, so
// that the run ends with its own exit code. With --yes the answer "y" is
// printed after the prompt, as if typed.
bool askYesNo(DiskAccess& access, const char* question);

}  // namespace kavrex::tool

#pragma once
// The yes/no question every destructive command asks before it writes. The
// caller prints the question (" sure ", " ready ? "); the prompt appends
// " Y/N ? " and reads one line of standard input.

#include <cstdio>

#include "tool/run/context.hpp"

namespace kavrex::tool {

// true for yes ("y" or "Y" alone on the line), false for no ("n" or "N").
// Any other line asks again. When the input ends (or cannot be read) the
// answer is no, so a destructive command stops safely.
bool YesNoPrompt(std::FILE* in, std::FILE* out);

// The same on the run's console: standard input and output.
bool YesNoPrompt(const DiskAccess& access);

}  // namespace kavrex::tool

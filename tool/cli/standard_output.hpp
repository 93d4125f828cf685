#pragma once
// Standard output that could not be written (a full disk, a closed pipe)
// must not pass for a run that showed what it should: the stream's error is
// looked at once, when the command is over.

#include <cstdio>

namespace kavrex::tool {

// A closed pipe makes writes fail with EPIPE instead of killing the tool by
// SIGPIPE at whatever line it was printing, which could fall between two
// sector writes of an install or a restore. The command finishes what it
// started; the end of the run reports the failed output.
void ignoreBrokenPipe();

// Flushes `out`. When a write to it failed, says so on `err` and gives a
// non-zero exit code: the command's own when it already failed, else 1.
int exitCodeAfterOutput(std::FILE* out, std::FILE* err, int exitCode);

}  // namespace kavrex::tool

#include "tool/cli/standard_output.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tool/run/exit_codes.hpp"

namespace kavrex::tool {

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

int exitCodeAfterOutput(std::FILE* out, std::FILE* err, int exitCode) {
  errno = 0;
  const bool flushed = std::fflush(out) == 0;
  // The reason of the failed write itself is lost when the failure came
  // before the last flush; say what is known.
  const int error = errno;
  if (flushed && std::ferror(out) == 0) return exitCode;
  if (error != 0) {
    std::fprintf(err, "kavrex: cannot write to standard output: %s\n", std::strerror(error));
  } else {
    std::fprintf(err, "kavrex: cannot write to standard output\n");
  }
  return exitCode != 0 ? exitCode : kExitOutputFailed;
}

}  // namespace kavrex::tool

/*
 * Builds the texts for help and version from the usage text, the platform options and the boot
 * block banner, so none is kept twice.
 */
#include "tool/cli/help.hpp"

#include <csignal>
#include <string>

#include "platform/options/platform_options.hpp"
#include "tool/cli/usage.hpp"
#include "tool/run/exit_codes.hpp"

namespace kavrex::tool {

std::string platformOptionsHelp() {
  return platform::platformHelpText({.started = kExitStarted,
                                     .notStarted = kExitNotStarted,
                                     .keysRanOut = kExitKeysRanOut,
                                     .interrupted = kExitAfterSignal + SIGINT});
}

void printHelp(std::FILE* out) {
  printUsage(out);
  std::fputs("The word size prints the extents of the V1 and V2 boot blocks and exits.\n", out);
  std::fputs(platformOptionsHelp().c_str(), out);
}

void printVersion(std::FILE* out) {
  // The banner is a view cut from a longer text with no zero at its end, so "%s" needs this copy.
  const std::string banner(blockBanner());
  std::fprintf(out, "kavrex %s\nboot blocks: %s\n", KAVREX_VERSION, banner.c_str());
}

}  // namespace kavrex::tool

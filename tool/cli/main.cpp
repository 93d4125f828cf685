// kavrex: the platform options come off the command line first; what is left
// goes to the driver. The drives are opened only once a command that reads
// them is to run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "platform/bios/bios_disk.hpp"
#include "platform/drives/drive_list.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/options/platform_options.hpp"
#include "tool/cli/driver.hpp"
#include "tool/ipl/boot_code.hpp"
#include "tool/cli/help.hpp"
#include "tool/cli/standard_output.hpp"
#include "tool/run/context.hpp"
#include "tool/run/prompt.hpp"

namespace {

// --help, --version and --list-drives answer alone; nullopt when none was
// given.
std::optional<int> runPlatformQuery(const kavrex::platform::PlatformOptions& options) {
  using namespace kavrex;
  // The order ranks the queries: with both help and version set, only the help is printed.
  if (options.help) {
    tool::printHelp(stdout);
    return tool::kExitSuccess;
  }
  if (options.version) {
    tool::printVersion(stdout);
    return tool::kExitSuccess;
  }
  if (options.listDrives) {
    platform::DriveMap drives = platform::DriveMap::fromOptions(options, stderr);
    platform::printDriveMap(drives, stdout, tool::bootCodeOfDrive);
    return tool::kExitSuccess;
  }
  return std::nullopt;
}

int runKavrex(const kavrex::platform::CommandLine& commandLine) {
  using namespace kavrex;
  // Queries are answered before a command is chosen, so command words given beside them are not
  // scanned.
  if (std::optional<int> answered = runPlatformQuery(commandLine.platform)) return *answered;
  const tool::Console streams;
  const std::optional<std::uint8_t> bootDrive = commandLine.platform.bootDrive;
  // Tests whether a boot drive was given, not its value, so drive 00h still selects power-on. In
  // that case the remaining words are not looked at.
  tool::CommandChoice choice =
      bootDrive ? tool::choosePowerOn(*bootDrive) : tool::chooseCommand(commandLine.words, streams);
  // Leaves before a DriveMap is built; chooseCommand has already printed the usage text or the
  // refusal.
  if (choice.command == nullptr) return choice.exitCode;
  // The context needs a disk even for a command that reads none, so "size" or a file view gets a
  // map from a default DriveConfig instead of the user's drive options.
  platform::DriveMap drives = choice.needsDrives
                                  ? platform::DriveMap::fromOptions(commandLine.platform, stderr)
                                  : platform::DriveMap(platform::DriveConfig{}, stderr);
  platform::BiosDisk disk(drives);
  tool::Context context(disk, streams);
  context.questions.answerYes = commandLine.platform.answerYes;
  context.questions.echo = tool::questionEcho(streams.out, streams.in, streams.err);
  return tool::runChosenCommand(choice, context);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kavrex;
  // Skips the program name: argc 3 gives two arguments. With argc 0 the length is 0, where argc -
  // 1 would turn into a huge size_t.
  std::span<const char* const> args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  auto split = platform::splitCommandLine(args);
  if (const auto* error = std::get_if<platform::OptionsError>(&split)) {
    std::fprintf(stderr, "kavrex: %s\n", error->message.c_str());
    return tool::kExitBadOptions;
  }
  // Must come before the first write to standard output, or a closed pipe could still end the
  // process in the middle of a command.
  tool::ignoreBrokenPipe();
  const int exitCode = runKavrex(std::get<platform::CommandLine>(split));
  // Runs last because buffered output may fail only at the flush; a run that returned 0 can still
  // end non-zero here.
  return tool::exitCodeAfterOutput(stdout, stderr, exitCode);
}

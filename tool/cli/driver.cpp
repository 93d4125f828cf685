#include "tool/cli/driver.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "tool/cli/argument_scan.hpp"
#include "tool/cli/file_check.hpp"
#include "tool/cli/usage.hpp"
#include "tool/run/exit_codes.hpp"

namespace kavrex::tool {

namespace {

// A command runs only when the words give it what it needs (inst takes no
// file, fdinst no copy file); otherwise the usage text is shown instead.
CommandFunction commandToRun(const RunSettings& settings) {
  const CommandRow* row = settings.command;
  if (row == nullptr || !row->canRun(settings)) return nullptr;
  return row->run;
}

}  // namespace

CommandChoice chooseCommand(std::span<const std::string> words, const Console& streams) {
  CommandChoice choice;
  RunSettings& settings = choice.settings;
  if (const CommandRow* atOnce = scanArguments(words, settings)) {
    choice.command = atOnce->run;
    choice.needsDrives = atOnce->drives != DriveUse::never;
    return choice;
  }
  if (const Result checked = checkFileArgument(settings, streams.out, streams.err); !checked) {
    choice.exitCode = exitCodeOneOnFailure(checked);
    return choice;
  }
  choice.command = commandToRun(settings);
  if (choice.command == nullptr) {
    settings.command = nullptr;
    printUsage(streams.out);
    if (!words.empty()) choice.exitCode = kExitUsage;
  }
  choice.needsDrives = readsDrives(settings);
  return choice;
}

CommandChoice choosePowerOn(std::uint8_t drive) {
  CommandChoice choice;
  choice.settings.command = commandNamed("--boot");
  choice.settings.drive = drive;
  choice.command = choice.settings.command->run;
  choice.needsDrives = true;
  return choice;
}

int runChosenCommand(const CommandChoice& choice, Context& context) {
  if (choice.command == nullptr) return choice.exitCode;
  context.settings = choice.settings;
  const int exitCode = choice.command(context);
  const std::optional<std::string>& unanswered = context.questions.unanswered;
  if (!unanswered || exitCode != kExitSuccess) return exitCode;
  std::fprintf(context.console.err, "kavrex: no answer to \"%s\" (end of input): nothing written\n",
               unanswered->c_str());
  return kExitNoAnswer;
}

}  // namespace kavrex::tool

#include "tool/cli/driver.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tool/cli/argument_scan.hpp"
#include "tool/cli/command_table.hpp"
#include "tool/cli/file_check.hpp"
#include "tool/cli/usage.hpp"
#include "tool/disk/backup_target.hpp"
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

// The backup files the chosen command will create: tofile's file, and the
// bu= copy of the two commands that make one (V2 inst, tohdd of a backup
// file; the file check has set iplType by then).
std::vector<std::string> backupTargets(const RunSettings& settings) {
  std::vector<std::string> targets;
  if (settings.command == commandNamed("tofile") && settings.fileName) {
    targets.push_back(*settings.fileName);
  }
  const bool makesCopy = settings.iplType == IplType::v2 &&
                         (settings.command == commandNamed("inst") ||
                          settings.command == commandNamed("tohdd"));
  if (makesCopy && settings.buFileName && !settings.buFileName->empty()) {
    targets.push_back(*settings.buFileName);
  }
  return targets;
}

// Each target that cannot take a backup is said on one line; the run then
// ends before anything is asked.
bool backupTargetsUsable(const RunSettings& settings, std::FILE* err) {
  bool usable = true;
  for (const std::string& target : backupTargets(settings)) {
    if (const std::optional<std::string> why = backupTargetRefusal(target)) {
      printBackupTargetRefusal(err, target, *why);
      usable = false;
    }
  }
  return usable;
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
  } else if (!backupTargetsUsable(settings, streams.err)) {
    choice.command = nullptr;
    choice.exitCode = kExitBadBackupTarget;
    return choice;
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

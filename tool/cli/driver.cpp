#include "tool/cli/driver.hpp"

#include <cstdio>
#include <optional>

#include "tool/cli/argument_scan.hpp"
#include "tool/cli/file_check.hpp"
#include "tool/cli/usage.hpp"
#include "tool/commands/dump.hpp"
#include "tool/commands/install_v1.hpp"
#include "tool/commands/install_v2.hpp"
#include "tool/commands/size.hpp"
#include "tool/commands/tofile.hpp"
#include "tool/commands/tohdd.hpp"
#include "tool/commands/view.hpp"

namespace kavrex::tool {

namespace {

// One line on standard error for a command whose code comes later.
int commandNotBuilt(Context& context, const char* name) {
  std::fprintf(context.console.err, "kavrex: %s is not built yet\n", name);
  return kExitNotBuilt;
}

// The commands, one function each, where each one's code slots in.

// "size": the extents of the two IPL blocks (tool/commands).
int runSize(Context& context) { return commandSize(context); }

// view and viewall (tool/commands/view), dump (tool/commands/dump).
int runView(Context& context) { return commandView(context); }
int runDump(Context& context) { return commandDump(context); }

// fdinst: install to the floppy in A:, V1 or V2 (tool/commands).
int runFdinst(Context& context) {
  if (context.settings.iplType == IplType::v1) return commandFdinstV1(context);
  return commandFdinstV2(context);
}

// inst: install to the hard disk, V1 or V2, with the bu= copy (tool/commands).
int runInst(Context& context) {
  if (context.settings.iplType == IplType::v1) return commandInstV1(context);
  return commandInstV2(context);
}

// tofile (tool/commands).
int runTofile(Context& context) { return commandTofile(context); }

// tohdd (tool/commands).
int runTohdd(Context& context) { return commandTohdd(context); }

// "quorvane2": the boot menu test mode in the V2 block.
int runTestMode(Context& context) { return commandNotBuilt(context, "quorvane2"); }

bool always(const RunSettings&) { return true; }
bool withFile(const RunSettings& settings) { return settings.fileName.has_value(); }
bool withoutFile(const RunSettings& settings) { return !settings.fileName.has_value(); }
bool withoutBuFile(const RunSettings& settings) { return !settings.buFileName.has_value(); }

// A command runs only when the words give it what it needs (inst takes no
// file, fdinst no copy file); otherwise the usage text is shown instead.
struct CommandBranch {
  Command command = Command::none;
  bool (*canRun)(const RunSettings&) = nullptr;
  CommandFunction run = nullptr;
};

constexpr CommandBranch kBranches[] = {
    {Command::view, always, runView},
    {Command::dump, always, runDump},
    {Command::fdinst, withoutBuFile, runFdinst},
    {Command::inst, withoutFile, runInst},
    {Command::tofile, withFile, runTofile},
    {Command::tohdd, withFile, runTohdd},
    {Command::testMode, always, runTestMode},
};

// view and dump of a file argument show the file alone: no disk is opened.
bool readsDrives(const RunSettings& settings) {
  const bool showsFile = settings.command == Command::view || settings.command == Command::dump;
  return !(showsFile && settings.fileName.has_value());
}

CommandFunction branchToRun(const RunSettings& settings) {
  for (const CommandBranch& branch : kBranches) {
    if (branch.command == settings.command) {
      return branch.canRun(settings) ? branch.run : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

CommandChoice chooseCommand(std::span<const std::string> words, const Console& streams) {
  CommandChoice choice;
  RunSettings& settings = choice.settings;
  if (scanArguments(words, settings) == ScanOutcome::sizeRequested) {
    choice.command = runSize;
    choice.needsDrives = false;
    return choice;
  }
  if (std::optional<int> refused = checkFileArgument(settings, streams.out, streams.err)) {
    choice.exitCode = *refused;
    return choice;
  }
  choice.command = branchToRun(settings);
  if (choice.command == nullptr) {
    settings.command = Command::none;
    printUsage(streams.out);
  }
  choice.needsDrives = readsDrives(settings);
  return choice;
}

int runChosenCommand(const CommandChoice& choice, Context& context) {
  if (choice.command == nullptr) return choice.exitCode;
  context.settings = choice.settings;
  return choice.command(context);
}

}  // namespace kavrex::tool

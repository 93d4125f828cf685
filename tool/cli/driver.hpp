#pragma once
// The program's entry after the platform options are taken off: scan the
// words, check a file argument, choose exactly one command of the command
// table or print the usage text, and give the exit code.
//
// Choosing needs no disk, so the caller opens the drives only once a
// command is to run: a usage text or a refused file argument never reaches
// for a drive.

#include <span>
#include <string>

#include "tool/cli/command_table.hpp"
#include "tool/run/context.hpp"
#include "tool/run/exit_codes.hpp"
#include "tool/run/run_settings.hpp"

namespace kavrex::tool {

struct CommandChoice {
  RunSettings settings;               // as the scan and the file check left them
  CommandFunction command = nullptr;  // nullptr: the run is over, with exitCode
  int exitCode = kExitSuccess;
  bool needsDrives = true;            // false: the command reads no drive ("size", a file view)
};

// Scan and file check. When no command can run, the usage text or the file
// check's refusal has been printed on streams.out (and err) already.
CommandChoice chooseCommand(std::span<const std::string> words, const Console& streams);

// --boot: the command table's power-on row, from `drive` (80h, or 00h for
// A:). It opens the drives.
CommandChoice choosePowerOn(std::uint8_t drive);

// Runs the chosen command on a context built for it (a choice without a
// command gives its exit code).
int runChosenCommand(const CommandChoice& choice, Context& context);

}  // namespace kavrex::tool

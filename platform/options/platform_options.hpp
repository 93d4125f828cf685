#pragma once
// The platform options: which host files the PC's drives are, their
// overrides and injected faults, and the tool's --list-drives, --help and
// --version. GNU-style: accepted anywhere among the words and taken out
// before the tool's own argument scan; "--" ends them. The tool's own words
// never start with "--", so every such word before a lone "--" is ours.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/drives/drive_map.hpp"

namespace kavrex::platform {

// The drives' part first (drives/drive_map.hpp), which the drive map is
// built from.
struct PlatformOptions : DriveOptions {
  bool listDrives = false, help = false, version = false;
  bool answerYes = false;  // --yes: every question of the command is answered yes
  // --boot: power on from this drive (80h, or 00h with "--boot fd") instead
  // of running a command.
  std::optional<std::uint8_t> bootDrive;
};

struct CommandLine {
  PlatformOptions platform;
  std::vector<std::string> words;  // the tool's own words, in order
};

struct OptionsError {
  std::string message;  // printed as "kavrex: <message>"
};

// args: argv[1..argc-1]. --boot with command words is an error: the run
// would do one and not the other.
std::variant<CommandLine, OptionsError> splitCommandLine(std::span<const char* const> args);

// The exit statuses of a --boot run, which the tool owns, as the help text
// names them.
struct BootExitStatuses {
  int started = 0;      // the boot code started a boot sector
  int notStarted = 0;   // an MBR without 55h AAh, or the boot code failed
  int keysRanOut = 0;   // a key wait after the last key name
  int interrupted = 0;  // Ctrl-C
};

// The platform part of "kavrex --help".
std::string platformHelpText(const BootExitStatuses& statuses);

}  // namespace kavrex::platform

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
  // --boot: power on from this drive (80h, or 00h with "--boot fd") instead
  // of running a command.
  std::optional<std::uint8_t> bootDrive;
};

// Exit statuses of a --boot run besides 0 (a boot sector started) and 1 (not
// started, or the boot code failed).
inline constexpr int kBootExitKeysRanOut = 5;  // a key wait after the last key name
// Stopped by a signal (Ctrl-C is SIGINT): this plus the signal's number, as a
// shell counts a process that a signal ended.
inline constexpr int kExitAfterSignal = 128;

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

// The platform part of "kavrex --help".
std::string platformHelpText();

}  // namespace kavrex::platform

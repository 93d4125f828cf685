#pragma once
// The platform options: which host files the PC's drives are, their
// overrides and injected faults, and the tool's --list-drives, --help and
// --version. GNU-style: accepted anywhere among the words and taken out
// before the tool's own argument scan; "--" ends them. The tool's own words
// never start with "--", so every such word before a lone "--" is ours.

#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/drive_map.hpp"

namespace kavrex::platform {

struct PlatformOptions {
  DriveConfig drives;          // resolved later if no --hdd was given
  bool hardDisksGiven = false; // any --hdd seen
  bool floppyGiven = false;
  std::string sysfsRoot = "/sys";
  bool listDrives = false, help = false, version = false;
};

struct CommandLine {
  PlatformOptions platform;
  std::vector<std::string> words;  // the tool's own words, in order
};

struct OptionsError {
  std::string message;  // printed as "kavrex: <message>"
};

// args: argv[1..argc-1]
std::variant<CommandLine, OptionsError> splitCommandLine(std::span<const char* const> args);

// The platform part of "kavrex --help".
std::string platformHelpText();

}  // namespace kavrex::platform

#pragma once
// Every command the program knows, one row each: its keyword, whether it
// reads the drives, whether a file argument is checked first, when it can
// run and the function that runs it, and its lines of the usage text. The
// argument scan, the file check, the driver and the usage text all read this
// table; a new command is a new row and its function.

#include <span>
#include <string_view>

#include "tool/run/context.hpp"
#include "tool/run/run_settings.hpp"

namespace kavrex::tool {

// A command: it reads context.settings and gives the exit code, mapped once
// from its result.
using CommandFunction = int (*)(Context& context);

// Which runs of a command open the drives.
enum class DriveUse {
  always,
  unlessFile,  // a file argument is shown alone ("view", "dump")
  never,       // "size"
};

struct CommandRow {
  std::string_view keyword = {};      // matched as a whole word, case folded
  std::string_view fullKeyword = {};  // a second keyword that also sets viewAll, or empty
  // Chosen by the platform option of that name ("--boot"), never by a word
  // of the scan.
  bool fromOption = false;
  // Runs as soon as the scan meets the word; later words are not looked at.
  bool actsAtOnce = false;
  // With a file argument, the file check runs first and its kind sets iplType.
  bool checksFile = false;
  // The file check lets a backup file whose last record is torn through
  // (the command restores the whole records and says which one is torn).
  bool takesTornBackup = false;
  DriveUse drives = DriveUse::always;
  // Whether the words give the command what it needs; otherwise the usage
  // text is shown instead.
  bool (*canRun)(const RunSettings&) = nullptr;
  CommandFunction run = nullptr;
  const char* usage = "";  // its lines in the usage text, in table order
};

// The rows in the order of the usage text.
std::span<const CommandRow> commandTable();

// The row whose keyword or fullKeyword the word matches, or nullptr (the
// scan takes no fromOption row from the words).
const CommandRow* commandOfWord(std::string_view word);

// The row of this keyword, spelled as in the table ("view", "quorvane2");
// nullptr for a word that names none.
const CommandRow* commandNamed(std::string_view keyword);

// Whether the chosen command opens the drives.
bool readsDrives(const RunSettings& settings);

}  // namespace kavrex::tool

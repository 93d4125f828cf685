#include "tool/cli/command_table.hpp"

#include "tool/cli/keyword.hpp"
#include "tool/commands/dump.hpp"
#include "tool/commands/install_v1.hpp"
#include "tool/commands/install_v2.hpp"
#include "tool/commands/power_on.hpp"
#include "tool/commands/size.hpp"
#include "tool/commands/test_mode.hpp"
#include "tool/commands/tofile.hpp"
#include "tool/commands/tohdd.hpp"
#include "tool/commands/view.hpp"

namespace kavrex::tool {

namespace {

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

bool always(const RunSettings&) { return true; }
bool withFile(const RunSettings& settings) { return settings.fileName.has_value(); }
bool withoutFile(const RunSettings& settings) { return !settings.fileName.has_value(); }

// The scan tries the keywords in this order. It gives the same settings as
// the order of its rules: every keyword here is a whole word that no other
// rule of the scan matches (none is "V1", "V2", a drive digit, "buonly" or
// starts with "systemID=" or "bu=").
constexpr CommandRow kCommands[] = {
    {.keyword = "fdinst",
     .canRun = always,
     .run = runFdinst,
     .usage = "     fdinst         : install to FD (A:)\n"},
    {.keyword = "inst",
     .canRun = withoutFile,
     .run = runInst,
     .usage = "     inst           : install to HDD#\n"},
    {.keyword = "view",
     .fullKeyword = "viewall",
     .checksFile = true,
     .drives = DriveUse::unlessFile,
     .canRun = always,
     .run = commandView,
     .usage = "     view [file]    : view HDD#(or file) partition table\n"
              "    (viewall [file] : view HDD#(or file) full data)\n"},
    {.keyword = "dump",
     .checksFile = true,
     .drives = DriveUse::unlessFile,
     .canRun = always,
     .run = commandDump,
     .usage = "     dump [file]    : hex dump HDD#(or file) full data\n"},
    {.keyword = "tofile",
     .canRun = withFile,
     .run = commandTofile,
     .usage = "     tofile file    : backup HDD partition table to DOS file\n"},
    {.keyword = "tohdd",
     .checksFile = true,
     .takesTornBackup = true,
     .canRun = withFile,
     .run = commandTohdd,
     .usage = "     tohdd file     : restore HDD partition table from DOS file\n"},
    {.keyword = "quorvane2",
     .canRun = always,
     .run = commandTestMode,
     .usage = "     quorvane2      : partition boot menu test mode\n"},
    // Deliberately not in the usage text.
    {.keyword = "size",
     .actsAtOnce = true,
     .drives = DriveUse::never,
     .canRun = always,
     .run = commandSize},
    // The platform option --boot: no word of the scan, nor of the usage text.
    {.keyword = "--boot",
     .fromOption = true,
     .canRun = always,
     .run = commandPowerOn},
};

}  // namespace

std::span<const CommandRow> commandTable() { return kCommands; }

const CommandRow* commandOfWord(std::string_view word) {
  for (const CommandRow& row : kCommands) {
    if (keywordMatches(word, row.keyword)) return &row;
    if (!row.fullKeyword.empty() && keywordMatches(word, row.fullKeyword)) return &row;
  }
  return nullptr;
}

const CommandRow* commandNamed(std::string_view keyword) {
  for (const CommandRow& row : kCommands) {
    if (row.keyword == keyword) return &row;
  }
  return nullptr;
}

bool readsDrives(const RunSettings& settings) {
  if (settings.command == nullptr) return true;
  switch (settings.command->drives) {
    case DriveUse::always:
      return true;
    case DriveUse::unlessFile:
      return !settings.fileName.has_value();
    case DriveUse::never:
      return false;
  }
  return true;
}

}  // namespace kavrex::tool

#pragma once
// The run's settings: filled by the argument scan and the file check, read
// by every command.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kavrex::tool {

enum class IplType { v1, v2 };

// A row of the command table (tool/cli/command_table.hpp).
struct CommandRow;
// An open host file (tool/disk/stdio_file.hpp).
class StdioFile;

struct RunSettings {
  IplType iplType = IplType::v2;
  const CommandRow* command = nullptr;    // the row the words chose; nullptr: none
  bool viewAll = false;                   // set by "viewall", never cleared
  std::uint8_t drive = 0x80;              // HDD#1 .. HDD#8 = 80h .. 87h; --boot fd: 00h
  std::optional<std::string> fileName;    // the file argument
  // The file argument as the file check opened it; commands read this and
  // never the name again (tool/disk/argument_file.hpp).
  std::shared_ptr<StdioFile> argumentFile;
  std::optional<std::string> buFileName;  // "bu=" (may be empty)
  bool buOnly = false;
  std::array<std::uint8_t, 3> systemIds{};
  std::int16_t systemIdCount = 0;         // <= 0: no custom IDs
};

}  // namespace kavrex::tool

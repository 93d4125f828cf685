#pragma once
// The argument scan: the words after the program name, first to last, into
// RunSettings. Each word is tried against the rules in their fixed order and
// the first that matches decides; the command words are the rows of the
// command table.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tool/cli/command_table.hpp"
#include "tool/run/run_settings.hpp"

namespace kavrex::tool {

// nullptr when every word was taken or a second file word stopped the scan;
// otherwise the command that acts at once ("size"), whose word stood before
// any stop. Such a command leaves settings.command as it was.
const CommandRow* scanArguments(std::span<const std::string> words, RunSettings& settings);

// What "systemID=" delivers: the text after the "=" read as "%x,%x,%x".
struct SystemIdScan {
  std::array<std::uint8_t, 3> ids{};  // low byte of each number read
  std::int16_t count = 0;             // numbers read; -1 when the text is empty
};

SystemIdScan scanSystemIds(std::string_view text);

}  // namespace kavrex::tool

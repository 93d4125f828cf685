#pragma once
// The PC's text screen as characters for a terminal or a printout.

#include <cstdint>
#include <string>

#include "platform/bios/video.hpp"

namespace kavrex::tool::terminal {

// What a cell shows: printable ASCII as itself; anything else as a blank, as
// the screen shows character 00h (code-page graphics have no ASCII form, and
// the boot code writes none).
char displayedCharacter(std::uint8_t cell);

// One row of 80 displayed characters.
std::string displayedRow(const platform::Video& video, std::uint8_t row);

// The whole screen as it stands: 25 lines, each without its trailing blanks
// and ended by a line break.
std::string screenPrintout(const platform::Video& video);

}  // namespace kavrex::tool::terminal

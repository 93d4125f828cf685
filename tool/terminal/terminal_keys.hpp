#pragma once
// The keys a terminal reports (ncurses key codes and characters) as the keys
// of the PC's keyboard: what a BIOS would put in its queue for the same key.
// Terminals report no Shift keys, so a character typed with Shift (an
// upper-case letter, '!' ...) gives its key with the Shift state.

#include <optional>

#include "platform/bios/keyboard.hpp"

namespace kavrex::tool::terminal {

// The PC key for a code of ncurses' getch(); nothing for a code no PC key
// gives here (function keys, a resize).
std::optional<platform::Key> keyOfTerminalCode(int code);

}  // namespace kavrex::tool::terminal

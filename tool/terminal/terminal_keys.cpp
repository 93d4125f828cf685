/*
 * Sorts a terminal code in two steps: first the codes with a fixed key, then characters, left to
 * the keyboard's own lookup.
 */
#include "tool/terminal/terminal_keys.hpp"

#include <curses.h>

namespace kavrex::tool::terminal {
namespace {

constexpr int kDelete = 0x7F;  // what most terminals send for the Backspace key

}  // namespace

std::optional<platform::Key> keyOfTerminalCode(int code) {
  namespace keys = platform::keys;
  switch (code) {
    case KEY_UP: return keys::up;
    case KEY_DOWN: return keys::down;
    case KEY_LEFT: return keys::left;
    case KEY_RIGHT: return keys::right;
    case KEY_ENTER: return keys::enter;
    case KEY_BACKSPACE:
    case kDelete: return keys::backspace;
    default: break;
  }
  // ncurses codes for other special keys lie above 255, so without this test the cast would cut
  // them down to unrelated characters.
  if (code == '\r' || code == '\n' || code == '\t' || code == '\b' || code == '\x1b' ||
      (code >= ' ' && code < kDelete)) {
    return keys::forCharacter(static_cast<char>(code));
  }
  return std::nullopt;
}

}  // namespace kavrex::tool::terminal

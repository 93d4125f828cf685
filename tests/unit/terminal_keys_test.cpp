// A terminal's key codes as PC keys: arrows, Return and ESC by their scan
// codes, characters by their keys, a character that needs Shift with the
// Shift state, and codes no PC key gives left out.

#include <curses.h>
#include <gtest/gtest.h>

#include <optional>

#include "platform/bios/keyboard.hpp"
#include "tool/terminal/terminal_keys.hpp"

namespace kavrex::tool::terminal {
namespace {

using platform::Key;

TEST(TerminalKeys, CodesGiveThePcKeys) {
  struct Case {
    int code;
    std::optional<Key> key;
  };
  const Case cases[] = {
      {KEY_UP, Key{0x48, 0x00}},   {KEY_DOWN, Key{0x50, 0x00}}, {KEY_LEFT, Key{0x4B, 0x00}},
      {KEY_RIGHT, Key{0x4D, 0x00}}, {'\r', Key{0x1C, 0x0D}},    {'\n', Key{0x1C, 0x0D}},
      {KEY_ENTER, Key{0x1C, 0x0D}}, {0x1B, Key{0x01, 0x1B}},    {'a', Key{0x1E, 'a'}},
      {'A', Key{0x1E, 'A', true}},  {'w', Key{0x11, 'w'}},      {'2', Key{0x03, '2'}},
      {'@', Key{0x03, '@', true}},  {' ', Key{0x39, ' '}},      {KEY_BACKSPACE, Key{0x0E, 0x08}},
      {0x7F, Key{0x0E, 0x08}},      {KEY_F(1), std::nullopt},   {KEY_RESIZE, std::nullopt},
      {0x03, std::nullopt},         {0xE9, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyOfTerminalCode(c.code), c.key) << "code " << c.code;
  }
}

}  // namespace
}  // namespace kavrex::tool::terminal

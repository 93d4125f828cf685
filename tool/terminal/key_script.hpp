#pragma once
// A key script: the keys of a run read as names from standard input when it
// is not a terminal, which is how tests, the demo and the README drive the
// boot code. Names are separated by blanks or line breaks: up, down, left,
// right, enter, esc (in any case), shift+ and one character (that key with
// Shift held), or one printable character, which types itself (an upper-case
// letter with Shift, as on the keyboard).

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/bios/keyboard.hpp"

namespace kavrex::tool::terminal {

// The name list for messages and the help text.
inline constexpr std::string_view kKeyNameList = "up down left right enter esc shift+a, or one character";

struct UnknownKeyName {
  std::string name;
};

// The keys in order, or the first name that names no key.
std::variant<std::vector<platform::Key>, UnknownKeyName> parseKeyScript(std::string_view text);

}  // namespace kavrex::tool::terminal

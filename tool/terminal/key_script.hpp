#pragma once
// A key script: the keys of a run read as names from standard input when it
// is not a terminal, which is how tests, the demo and the README drive the
// boot code. Names are separated by blanks or line breaks: up, down, left,
// right, enter, esc (in any case), shift+ and one character (that key with
// Shift held), or one printable character, which types itself (an upper-case
// letter with Shift, as on the keyboard). Three steps are more than a key:
// "hold shift" holds Shift down until "release shift" (at the start of a
// script: from power-on, as a person holds it while the PC starts), and
// "wait SECONDS" lets that much virtual time pass before the next step, so
// that a key can come while the boot code counts down.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/bios/keyboard.hpp"

namespace kavrex::tool::terminal {

// The name list for messages and the help text.
inline constexpr std::string_view kKeyNameList =
    "up down left right enter esc shift+a, one character, hold shift, release shift, wait SECONDS";

// One step of a script; its time is the sum of the waits before it.
using ScriptStep = platform::KeyStep;

struct UnknownKeyName {
  std::string name;
};

// The steps in order, or the first name that names no key or step (for a
// step of two words, both: "wait x", "hold ctrl").
std::variant<std::vector<ScriptStep>, UnknownKeyName> parseKeyScript(std::string_view text);

// Queues the steps on the PC's keyboard.
void queueKeyScript(platform::Keyboard& keyboard, const std::vector<ScriptStep>& steps);

}  // namespace kavrex::tool::terminal

// Key scripts: names to the keys a BIOS would queue, blanks and line breaks
// between them, and the first unknown name refused.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/bios/keyboard.hpp"
#include "tool/terminal/key_script.hpp"

namespace kavrex::tool::terminal {
namespace {

using platform::Key;

// A refused script becomes a recorded failure and an empty list, so the std::get at the end is
// reached only when the variant does hold steps and cannot throw.
std::vector<ScriptStep> stepsOf(const std::string& text) {
  auto parsed = parseKeyScript(text);
  if (const auto* unknown = std::get_if<UnknownKeyName>(&parsed)) {
    ADD_FAILURE() << "refused: " << unknown->name;
    return {};
  }
  return std::get<std::vector<ScriptStep>>(parsed);
}

// For scripts of plain keys only: a hold, a release or a time above 0 fails the check here, since
// the returned keys no longer carry kind or time.
std::vector<Key> keysOf(const std::string& text) {
  std::vector<Key> keys;
  for (const ScriptStep& step : stepsOf(text)) {
    EXPECT_EQ(step.kind, ScriptStep::Kind::key) << text;
    EXPECT_EQ(step.at_us, 0u) << text;
    keys.push_back(step.key);
  }
  return keys;
}

TEST(KeyScript, NamesGiveTheKeysABiosQueues) {
  struct Case {
    const char* name;
    Key key;
  };
  // The case of a name is ignored, so ENTER is enter, but a single letter keeps its case: "A" has
  // the scan code of "a", 0x1E, with another character and Shift set. "shift+1" and "!" likewise
  // give the same key.
  const Case cases[] = {
      {"up", {0x48, 0x00}},        {"down", {0x50, 0x00}},  {"left", {0x4B, 0x00}},
      {"right", {0x4D, 0x00}},     {"enter", {0x1C, 0x0D}}, {"esc", {0x01, 0x1B}},
      {"ENTER", {0x1C, 0x0D}},     {"a", {0x1E, 'a'}},      {"A", {0x1E, 'A', true}},
      {"shift+a", {0x1E, 'A', true}}, {"Shift+A", {0x1E, 'A', true}},
      {"w", {0x11, 'w'}},          {"E", {0x12, 'E', true}}, {"7", {0x08, '7'}},
      {"!", {0x02, '!', true}},    {"shift+1", {0x02, '!', true}}, {"[", {0x1A, '['}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keysOf(c.name), std::vector<Key>{c.key}) << c.name;
  }
}

TEST(KeyScript, BlanksAndLineBreaksSeparateNamesInOrder) {
  const std::vector<Key> expected = {platform::keys::down, platform::keys::forCharacter('a'),
                                     platform::keys::enter, platform::keys::forCharacter('E')};
  EXPECT_EQ(keysOf("down a enter E"), expected);
  // Runs of blanks, a tab, CR LF and an empty line give no empty names, and neither do blanks at
  // the ends.
  EXPECT_EQ(keysOf("  down\n\ta\r\nenter\n\nE\n"), expected);
  EXPECT_TRUE(keysOf("").empty());
  EXPECT_TRUE(keysOf(" \n\n").empty());
}

// Shift held and let go, and the waits that put the steps behind them
// later on the virtual clock.
TEST(KeyScript, ShiftAndWaitStepsTakeTheirPlaceInOrder) {
  using Kind = ScriptStep::Kind;
  const Key down = platform::keys::down;
  const Key a = platform::keys::forCharacter('a');
  EXPECT_EQ(stepsOf("hold shift"), (std::vector<ScriptStep>{{Kind::holdShift, Key{}, 0}}));
  EXPECT_EQ(stepsOf("wait 1 down"), (std::vector<ScriptStep>{{Kind::key, down, 1'000'000}}));
  // Waits add up and make no step of their own: 2.5 s puts the release and the first a at
  // 2,500,000 us, 0.25 s more puts the second a at 2,750,000, and wait 0 leaves down there too.
  EXPECT_EQ(stepsOf("Hold Shift\nwait 2.5\nRELEASE shift a wait 0.25 a wait 0 down"),
            (std::vector<ScriptStep>{{Kind::holdShift, Key{}, 0},
                                     {Kind::releaseShift, Key{}, 2'500'000},
                                     {Kind::key, a, 2'500'000},
                                     {Kind::key, a, 2'750'000},
                                     {Kind::key, down, 2'750'000}}));
  EXPECT_TRUE(stepsOf("wait 3").empty()) << "a wait with nothing behind it";
  EXPECT_EQ(stepsOf("wait 86400.0000009 down"),
            (std::vector<ScriptStep>{{Kind::key, down, 86'400'000'000}}))
      << "a day is the longest wait; digits past the microsecond count for nothing";
}

TEST(KeyScript, TheFirstUnknownNameIsRefused) {
  struct Case {
    const char* script;
    const char* unknown;
  };
  // For wait and hold the refusal quotes the word after them as well, but a bare "wait" or
  // "release" at the end stands alone. 86400.000001 is one microsecond over the longest wait.
  const Case cases[] = {
      {"down upp enter", "upp"}, {"ab", "ab"},           {"shift+", "shift+"},
      {"shift+ab", "shift+ab"},  {"enter\nescape", "escape"}, {"\xC3\xA9", "\xC3\xA9"},
      {"a \x01 b", "\x01"},      {"space", "space"},
      {"wait", "wait"},          {"wait x down", "wait x"}, {"wait 1.2.3", "wait 1.2.3"},
      {"wait -1", "wait -1"},    {"wait 86401", "wait 86401"}, {"wait 86400.5", "wait 86400.5"},
      {"wait 86400.000001", "wait 86400.000001"}, {"hold ctrl", "hold ctrl"},
      {"down release", "release"}, {"shift", "shift"},
  };
  for (const Case& c : cases) {
    auto parsed = parseKeyScript(c.script);
    // Must be an ASSERT: std::get on the next line throws if the script was accepted.
    ASSERT_TRUE(std::holds_alternative<UnknownKeyName>(parsed)) << c.script;
    EXPECT_EQ(std::get<UnknownKeyName>(parsed).name, c.unknown);
  }
}

}  // namespace
}  // namespace kavrex::tool::terminal

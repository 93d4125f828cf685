// The keyboard model: scripted keys, named keys, the Shift state.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/bios/keyboard.hpp"

namespace kavrex::platform {
namespace {

TEST(Keyboard, CharactersMapToTheirUsLayoutKeys) {
  struct Case {
    char character;
    std::uint16_t word;
    bool shift;
  };
  const Case cases[] = {
      {'1', 0x0231, false}, {'0', 0x0B30, false}, {'a', 0x1E61, false}, {'A', 0x1E41, true},
      {'e', 0x1265, false}, {'E', 0x1245, true},  {'b', 0x3062, false}, {'z', 0x2C7A, false},
      {'/', 0x352F, false}, {'?', 0x353F, true},  {' ', 0x3920, false}, {'!', 0x0221, true},
      {'\r', 0x1C0D, false}, {'\n', 0x1C0D, false}, {'\x1b', 0x011B, false}, {'\\', 0x2B5C, false},
  };
  for (const Case& c : cases) {
    const Key key = keys::forCharacter(c.character);
    EXPECT_EQ(key.word(), c.word) << "character " << int(c.character);
    EXPECT_EQ(key.shift, c.shift) << "character " << int(c.character);
  }
  EXPECT_THROW(keys::forCharacter('\x01'), std::invalid_argument);
  EXPECT_EQ(keys::withShift(keys::forCharacter('a')), keys::forCharacter('A'));
  EXPECT_EQ(keys::withShift(keys::enter).word(), 0x1C0D);
}

TEST(Keyboard, NamedKeysCarryTheirScanCodes) {
  EXPECT_EQ(keys::enter.word(), 0x1C0D);
  EXPECT_EQ(keys::escape.word(), 0x011B);
  EXPECT_EQ(keys::up.word(), 0x4800);
  EXPECT_EQ(keys::down.word(), 0x5000);
  EXPECT_EQ(keys::left.word(), 0x4B00);
  EXPECT_EQ(keys::right.word(), 0x4D00);
}

TEST(Keyboard, WaitTakesInOrderAndCheckLeavesTheKey) {
  Keyboard keyboard;
  EXPECT_FALSE(keyboard.checkKey());
  keyboard.pushText("ab");
  keyboard.push(keys::down);
  ASSERT_TRUE(keyboard.checkKey());
  EXPECT_EQ(keyboard.checkKey()->word(), 0x1E61);
  EXPECT_EQ(keyboard.pending(), 3u);
  EXPECT_EQ(keyboard.waitKey()->word(), 0x1E61);
  EXPECT_EQ(keyboard.waitKey()->word(), 0x3062);
  EXPECT_EQ(keyboard.waitKey()->word(), 0x5000);
  EXPECT_FALSE(keyboard.waitKey());
  EXPECT_FALSE(keyboard.checkKey());
}

TEST(Keyboard, ShiftStateFollowsTheKeyLastTaken) {
  Keyboard keyboard;
  EXPECT_EQ(keyboard.shiftState(), 0);
  keyboard.setShiftHeld(true);  // held at power-on, before any key
  EXPECT_NE(keyboard.shiftState() & (kLeftShiftBit | kRightShiftBit), 0);

  keyboard.push(keys::withShift(keys::forCharacter('a')));  // Shift+A
  keyboard.pushText("a");
  keyboard.waitKey();
  EXPECT_NE(keyboard.shiftState() & (kLeftShiftBit | kRightShiftBit), 0);
  keyboard.waitKey();
  EXPECT_EQ(keyboard.shiftState(), 0);
  keyboard.setShiftHeld(true);
  keyboard.setShiftHeld(false);
  EXPECT_EQ(keyboard.shiftState(), 0);
}

// Scripted steps with times: a key check sees a key once the clock has
// reached its time, a key wait takes it at once; Shift held by a step shows
// until it is let go, from the start when the script begins with it, and
// types the keys taken meanwhile with Shift.
TEST(Keyboard, ScriptedStepsComeDueOnTheClockAndInOrder) {
  WaitClock clock;
  Keyboard keyboard;
  keyboard.useClock(clock);
  keyboard.pushShift(true);
  keyboard.push(keys::forCharacter('a'));
  keyboard.pushShift(false, 2'000'000);
  keyboard.push(keys::down, 2'000'000);

  EXPECT_NE(keyboard.shiftState() & kLeftShiftBit, 0) << "held from the start";
  EXPECT_EQ(keyboard.waitKey(), keys::withShift(keys::forCharacter('a')));
  EXPECT_NE(keyboard.shiftState() & kLeftShiftBit, 0) << "not let go before its time";
  EXPECT_FALSE(keyboard.checkKey()) << "down is not due yet";
  clock.wait(1'048'576);
  EXPECT_FALSE(keyboard.checkKey());
  EXPECT_NE(keyboard.shiftState() & kLeftShiftBit, 0);
  clock.wait(1'048'576);
  ASSERT_TRUE(keyboard.checkKey());
  EXPECT_EQ(*keyboard.checkKey(), keys::down);
  EXPECT_EQ(keyboard.shiftState(), 0) << "let go once due";
  EXPECT_EQ(keyboard.waitKey(), keys::down);
  EXPECT_FALSE(keyboard.waitKey());

  Keyboard waiting;  // a key wait does not wait for the clock
  waiting.useClock(clock);
  waiting.push(keys::up, 60'000'000);
  EXPECT_FALSE(waiting.checkKey());
  EXPECT_EQ(waiting.pending(), 1u);
  EXPECT_EQ(waiting.waitKey(), keys::up);
}

// The watcher of key checks runs before each check looks, and a key wait
// does not call it.
TEST(Keyboard, TheCheckObserverRunsBeforeEachKeyCheck) {
  Keyboard keyboard;
  int checks = 0;
  keyboard.onCheck([&] {
    if (++checks == 2) keyboard.push(keys::enter);
  });
  EXPECT_FALSE(keyboard.checkKey());
  EXPECT_EQ(keyboard.checkKey(), keys::enter) << "the key the observer pushed is seen by the same check";
  EXPECT_EQ(keyboard.waitKey(), keys::enter);
  EXPECT_EQ(checks, 2);
}

class ListSource : public KeySource {
 public:
  std::optional<Key> take() override {
    if (given_ == 2) return std::nullopt;
    ++given_;
    return keys::enter;
  }
  std::optional<Key> peek() override { return given_ < 2 ? std::optional<Key>(keys::enter) : std::nullopt; }

 private:
  int given_ = 0;
};

TEST(Keyboard, AnAttachedSourceReplacesTheScript) {
  Keyboard keyboard;
  keyboard.pushText("x");
  ListSource source;
  keyboard.attach(source);
  EXPECT_EQ(keyboard.waitKey(), keys::enter);
  EXPECT_EQ(keyboard.waitKey(), keys::enter);
  EXPECT_FALSE(keyboard.waitKey());
  keyboard.detach();
  EXPECT_EQ(keyboard.waitKey()->character, 'x');
}

}  // namespace
}  // namespace kavrex::platform

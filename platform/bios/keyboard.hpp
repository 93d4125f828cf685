#pragma once
// The PC's keyboard as INT 16h sees it: a source of keys (scan code,
// character, typed with Shift or not) and the Shift state.
//
// Tests and key scripts script the keys; an interactive source (a terminal)
// can take the scripted queue's place through KeySource. The Shift state is
// the one the last key taken was typed with: a program that reads a key and
// then asks for the Shift state (as the menu does to tell A from a) sees the
// Shift that belonged to that key. setShiftHeld sets the state outright
// until the next key. A script can also hold Shift down and let it go as
// steps of its own, and give each step a time on the PC's virtual clock: a
// step comes due once the clock has reached its time and every key before
// it has been taken.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/bios/wait_clock.hpp"

namespace kavrex::platform {

struct Key {
  std::uint8_t scan = 0;
  std::uint8_t character = 0;
  bool shift = false;
  // AX as INT 16h 00h returns it: scan code in AH, character in AL.
  std::uint16_t word() const { return static_cast<std::uint16_t>((scan << 8) | character); }
  friend bool operator==(const Key&, const Key&) = default;
};

// Keys by name (US layout scan codes).
namespace keys {
inline constexpr Key enter{0x1C, 0x0D};
inline constexpr Key escape{0x01, 0x1B};
inline constexpr Key backspace{0x0E, 0x08};
inline constexpr Key tab{0x0F, 0x09};
inline constexpr Key space{0x39, 0x20};
inline constexpr Key up{0x48, 0x00};
inline constexpr Key down{0x50, 0x00};
inline constexpr Key left{0x4B, 0x00};
inline constexpr Key right{0x4D, 0x00};

// The key that types this character on a US keyboard, with Shift where the
// character needs it; '\r' and '\n' give Return. Throws std::invalid_argument
// for a character no single key types.
Key forCharacter(char character);
// The same key typed with Shift held, with the character Shift gives it
// (a letter key gives the capital).
Key withShift(Key key);
}  // namespace keys

// Where keys come from.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Takes the next key, waiting for one if the source can wait; nothing when
  // no key will come (a scripted queue that has run dry, a closed terminal).
  virtual std::optional<Key> take() = 0;
  // The next key without taking it, without waiting.
  virtual std::optional<Key> peek() = 0;
};

// One step of a key script: a key, or Shift held down or let go, due at a
// time of the virtual clock.
struct KeyStep {
  enum class Kind { key, holdShift, releaseShift };
  Kind kind = Kind::key;
  Key key;  // for Kind::key
  std::uint64_t at_us = 0;
  friend bool operator==(const KeyStep&, const KeyStep&) = default;
};

// A fixed script: keys, and Shift held down or let go, each due at a time
// of the virtual clock (0: from the start). A key check (peek) sees a key
// only once it is due; a key wait (take) takes the next key at once, as a
// BIOS wait lasts until the key comes. A Shift step acts once it is due and
// the keys before it are taken. A key taken while Shift is held is typed
// with Shift (keys::withShift).
class ScriptedKeys : public KeySource {
 public:
  std::optional<Key> take() override;
  std::optional<Key> peek() override;
  void push(const KeyStep& step) { steps_.push_back(step); }
  void push(Key key, std::uint64_t at_us = 0) { push({KeyStep::Kind::key, key, at_us}); }
  void pushShift(bool held, std::uint64_t at_us = 0) {
    push({held ? KeyStep::Kind::holdShift : KeyStep::Kind::releaseShift, Key{}, at_us});
  }
  // The clock the times count on; without one every step is due at once
  // for a key wait, and only those at time 0 for a key check.
  void useClock(const WaitClock& clock) { clock_ = &clock; }
  // Keys not yet taken.
  std::size_t pending() const;
  // Whether a Shift step holds Shift down now.
  bool shiftHeld();
  // How many Shift steps have acted so far.
  std::size_t shiftStepsDone() const { return shiftStepsDone_; }

 private:
  using Step = KeyStep;
  bool due(const Step& step) const;
  // Applies the Shift steps at the front that are due.
  void applyDueShiftSteps();

  std::deque<Step> steps_;
  const WaitClock* clock_ = nullptr;
  bool shiftHeld_ = false;
  std::size_t shiftStepsDone_ = 0;
};

// INT 16h shift-state bits.
inline constexpr std::uint8_t kRightShiftBit = 0x01;
inline constexpr std::uint8_t kLeftShiftBit = 0x02;

class Keyboard {
 public:
  // Scripting (the built-in scripted source).
  void push(const KeyStep& step) { scripted_.push(step); }
  void push(Key key, std::uint64_t at_us = 0) { scripted_.push(key, at_us); }
  void pushShift(bool held, std::uint64_t at_us = 0) { scripted_.pushShift(held, at_us); }
  void useClock(const WaitClock& clock) { scripted_.useClock(clock); }
  // Every character as its key (keys::forCharacter).
  void pushText(std::string_view text);
  std::size_t pending() const { return scripted_.pending(); }
  // The Shift state until the next key is taken: left Shift held or none.
  void setShiftHeld(bool held) { shiftBits_ = held ? kLeftShiftBit : 0; }
  // Replaces the scripted source (an interactive terminal); the source must
  // outlive the keyboard or be detached.
  void attach(KeySource& source) { source_ = &source; }
  void detach() { source_ = &scripted_; }

  // INT 16h 00h: the next key, or nothing when none will come.
  std::optional<Key> waitKey();
  // INT 16h 01h: the waiting key, if any, left in place.
  std::optional<Key> checkKey();
  // Called at every key check, before it looks: lets a watcher see the
  // screen while a program polls for a key (a countdown, say).
  void onCheck(std::function<void()> observer) { checkObserver_ = std::move(observer); }
  // INT 16h 02h: AL. Shift held by the script shows as the left Shift; a
  // Shift step that acted since the last key taken decides alone.
  std::uint8_t shiftState();

 private:
  ScriptedKeys scripted_;
  KeySource* source_ = &scripted_;
  std::uint8_t shiftBits_ = 0;
  std::size_t shiftStepsSeen_ = 0;
  std::function<void()> checkObserver_;
};

}  // namespace kavrex::platform

/*
 * Maps characters to US-layout keys, plays a queue of timed key and Shift steps, and answers key
 * waits, key checks and Shift queries. Keyboard sends waits and checks to its current source, but
 * builds the Shift state from its own bits and the scripted queue. Steps leave only from the
 * front, so one that is not yet due hides those behind it from a check, while a wait ignores the
 * times.
 */
#include "platform/bios/keyboard.hpp"

#include <array>
#include <stdexcept>
#include <string>

namespace kavrex::platform {

namespace {

// A row of the US layout: consecutive scan codes from `firstScan`, the
// character of each key without and with Shift.
struct KeyRow {
  // A key's index is both its offset from firstScan and its place in the two strings, so their
  // order must match.
  std::uint8_t firstScan;
  std::string_view plain;
  std::string_view shifted;
};

constexpr std::array<KeyRow, 5> kLayout = {{
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", ""},
}};

// Unequal strings would pair keys with wrong characters or leave some without a shifted one. The
// space row is exempt: its empty shifted string lets Shift+Space stay a space.
static_assert(kLayout[0].plain.size() == kLayout[0].shifted.size());
static_assert(kLayout[1].plain.size() == kLayout[1].shifted.size());
static_assert(kLayout[2].plain.size() == kLayout[2].shifted.size());
static_assert(kLayout[3].plain.size() == kLayout[3].shifted.size());

Key keyAt(const KeyRow& row, std::size_t index, char character, bool shift) {
  return Key{static_cast<std::uint8_t>(row.firstScan + index), static_cast<std::uint8_t>(character),
             shift};
}

}  // namespace

Key keys::forCharacter(char character) {
  switch (character) {
    case '\r':
    case '\n': return enter;
    case '\b': return backspace;
    case '\t': return tab;
    case '\x1b': return escape;
    default: break;
  }
  // 'A' is at index 0 of the third row's shifted string, giving scan code 1Eh with Shift; 'w' is
  // at index 1 of the second row, giving 11h without.
  for (const KeyRow& row : kLayout) {
    if (auto at = row.plain.find(character); at != std::string_view::npos) {
      return keyAt(row, at, character, false);
    }
    if (auto at = row.shifted.find(character); at != std::string_view::npos) {
      return keyAt(row, at, character, true);
    }
  }
  throw std::invalid_argument("no key types the character code " +
                              std::to_string(static_cast<unsigned char>(character)));
}

Key keys::withShift(Key key) {
  key.shift = true;
  for (const KeyRow& row : kLayout) {
    const std::size_t index = static_cast<std::size_t>(key.scan - row.firstScan);
    // A scan code below the row wraps to a huge index, and both tests reject it. Keys outside the
    // table, such as the arrows, keep their character.
    if (key.scan >= row.firstScan && index < row.shifted.size()) {
      key.character = static_cast<std::uint8_t>(row.shifted[index]);
    }
  }
  return key;
}

bool ScriptedKeys::due(const Step& step) const {
  return step.at_us == 0 || (clock_ != nullptr && clock_->elapsed_us() >= step.at_us);
}

void ScriptedKeys::applyDueShiftSteps() {
  while (!steps_.empty() && steps_.front().kind != Step::Kind::key && due(steps_.front())) {
    shiftHeld_ = steps_.front().kind == Step::Kind::holdShift;
    ++shiftStepsDone_;
    steps_.pop_front();
  }
}

std::optional<Key> ScriptedKeys::take() {
  // A key wait lasts until the next key comes: the Shift steps before it
  // act on the way, whatever their time.
  while (!steps_.empty() && steps_.front().kind != Step::Kind::key) {
    shiftHeld_ = steps_.front().kind == Step::Kind::holdShift;
    ++shiftStepsDone_;
    steps_.pop_front();
  }
  // Shift steps at the end of the script have already acted by now, even though no key follows
  // them.
  if (steps_.empty()) return std::nullopt;
  const Key key = steps_.front().key;
  steps_.pop_front();
  return shiftHeld_ ? keys::withShift(key) : key;
}

std::optional<Key> ScriptedKeys::peek() {
  applyDueShiftSteps();
  if (steps_.empty() || steps_.front().kind != Step::Kind::key || !due(steps_.front())) return std::nullopt;
  // Shift is applied as in take, so a check and the read after it agree on the character.
  return shiftHeld_ ? keys::withShift(steps_.front().key) : steps_.front().key;
}

std::size_t ScriptedKeys::pending() const {
  std::size_t keys = 0;
  for (const Step& step : steps_) keys += step.kind == Step::Kind::key;
  return keys;
}

bool ScriptedKeys::shiftHeld() {
  applyDueShiftSteps();
  return shiftHeld_;
}

void Keyboard::pushText(std::string_view text) {
  // A character no key types throws midway, and the keys before it stay queued.
  for (char character : text) push(keys::forCharacter(character));
}

std::optional<Key> Keyboard::waitKey() {
  std::optional<Key> key = source_->take();
  if (key) shiftBits_ = key->shift ? kLeftShiftBit : 0;
  // Shift steps passed during the wait count as seen, so shiftState reports the Shift of this key
  // and not a fresh step.
  shiftStepsSeen_ = scripted_.shiftStepsDone();
  return key;
}

std::optional<Key> Keyboard::checkKey() {
  if (checkObserver_) checkObserver_();
  return source_->peek();
}

std::uint8_t Keyboard::shiftState() {
  // This call comes first because it applies the due steps, which may raise the count compared
  // next.
  const bool held = scripted_.shiftHeld();
  if (scripted_.shiftStepsDone() != shiftStepsSeen_) {
    shiftStepsSeen_ = scripted_.shiftStepsDone();
    // A newer step overrides the last key's Shift: after a key typed with Shift, a release step
    // makes the answer 0.
    shiftBits_ = 0;
  }
  return static_cast<std::uint8_t>(shiftBits_ | (held ? kLeftShiftBit : 0));
}

}  // namespace kavrex::platform

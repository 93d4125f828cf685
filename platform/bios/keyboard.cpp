#include "platform/bios/keyboard.hpp"

#include <array>
#include <stdexcept>
#include <string>

namespace kavrex::platform {

namespace {

// A row of the US layout: consecutive scan codes from `firstScan`, the
// character of each key without and with Shift.
struct KeyRow {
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
    if (key.scan >= row.firstScan && index < row.shifted.size()) {
      key.character = static_cast<std::uint8_t>(row.shifted[index]);
    }
  }
  return key;
}

std::optional<Key> ScriptedKeys::take() {
  if (queue_.empty()) return std::nullopt;
  Key key = queue_.front();
  queue_.pop_front();
  return key;
}

std::optional<Key> ScriptedKeys::peek() {
  if (queue_.empty()) return std::nullopt;
  return queue_.front();
}

void Keyboard::pushText(std::string_view text) {
  for (char character : text) push(keys::forCharacter(character));
}

std::optional<Key> Keyboard::waitKey() {
  std::optional<Key> key = source_->take();
  if (key) shiftBits_ = key->shift ? kLeftShiftBit : 0;
  return key;
}

}  // namespace kavrex::platform

/*
 * Turns the text of a key script into timed steps and pushes them to the PC's keyboard. The text
 * is split at blanks, and each word becomes a key, or with the word after it a wait or a change of
 * the Shift state. A wait leaves no step of its own: it moves the clock with which later steps are
 * stamped. The first word that fits nothing ends the parse with the text to report and no steps.
 */
#include "tool/terminal/key_script.hpp"

#include <array>
#include <optional>

namespace kavrex::tool::terminal {
namespace {

using platform::Key;

struct NamedKey {
  std::string_view name;
  Key key;
};

constexpr std::array<NamedKey, 6> kNamedKeys = {{
    {"up", platform::keys::up},
    {"down", platform::keys::down},
    {"left", platform::keys::left},
    {"right", platform::keys::right},
    {"enter", platform::keys::enter},
    {"esc", platform::keys::escape},
}};

constexpr std::string_view kShiftPrefix = "shift+";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// A byte from 80h up fails whether char is signed (negative, below the blank) or unsigned (above
// 7Fh).
bool isPrintable(char c) { return c > ' ' && c < '\x7F'; }
char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerCase(a[i]) != lowerCase(b[i])) return false;
  }
  return true;
}

std::optional<Key> keyOfName(std::string_view name) {
  // A single character keeps its case, unlike the names below.
  if (name.size() == 1 && isPrintable(name[0])) return platform::keys::forCharacter(name[0]);
  // Exactly one character may follow the prefix, so "shift+up" fails here and, being no listed
  // name either, is unknown.
  if (name.size() == kShiftPrefix.size() + 1 && sameIgnoringCase(name.substr(0, kShiftPrefix.size()), kShiftPrefix) &&
      isPrintable(name.back())) {
    return platform::keys::withShift(platform::keys::forCharacter(name.back()));
  }
  for (const NamedKey& named : kNamedKeys) {
    if (sameIgnoringCase(name, named.name)) return named.key;
  }
  return std::nullopt;
}

// "wait SECONDS": a whole or decimal number of seconds, up to a day.
constexpr std::uint64_t kMicrosecondsPerSecond = 1'000'000;
constexpr std::uint64_t kLongestWait_us = 86'400 * kMicrosecondsPerSecond;

// "1.25" gives whole 1 and fraction 200,000 + 50,000, so 1,250,000. "5." and ".5" pass; an empty
// word or a lone "." has no digit and fails.
std::optional<std::uint64_t> microsecondsOf(std::string_view seconds) {
  std::uint64_t whole = 0;
  std::uint64_t fraction = 0;
  std::uint64_t fractionScale = kMicrosecondsPerSecond;
  bool point = false;
  bool digits = false;
  for (const char c : seconds) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digits = true;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (!point) {
      whole = whole * 10 + digit;
      // Tested at each digit, so that a long row of digits is refused before the product can
      // overflow.
      if (whole * kMicrosecondsPerSecond > kLongestWait_us) return std::nullopt;
    } else if (fractionScale > 1) {
      // After six decimals the scale is 1: further digits must still be digits but add nothing.
      fractionScale /= 10;
      fraction += digit * fractionScale;
    }
  }
  if (!digits) return std::nullopt;
  // A fraction can carry a day's whole seconds past a day.
  const std::uint64_t total_us = whole * kMicrosecondsPerSecond + fraction;
  if (total_us > kLongestWait_us) return std::nullopt;
  return total_us;
}

// The blank-separated words of a script.
std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    if (isBlank(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !isBlank(text[end])) ++end;
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace

std::variant<std::vector<ScriptStep>, UnknownKeyName> parseKeyScript(std::string_view text) {
  const std::vector<std::string_view> words = wordsOf(text);
  std::vector<ScriptStep> steps;
  std::uint64_t now_us = 0;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string_view word = words[k];
    const bool twoWordStep = sameIgnoringCase(word, "wait") || sameIgnoringCase(word, "hold") ||
                             sameIgnoringCase(word, "release");
    if (twoWordStep) {
      // A last word without its partner gets an empty one, which both branches below refuse.
      const std::string_view second = k + 1 < words.size() ? words[k + 1] : std::string_view{};
      const std::string step = std::string(word) + (second.empty() ? "" : " " + std::string(second));
      if (sameIgnoringCase(word, "wait")) {
        const std::optional<std::uint64_t> wait_us = microsecondsOf(second);
        if (!wait_us) return UnknownKeyName{step};
        now_us += *wait_us;
      } else {
        if (!sameIgnoringCase(second, "shift")) return UnknownKeyName{step};
        const auto kind = sameIgnoringCase(word, "hold") ? ScriptStep::Kind::holdShift : ScriptStep::Kind::releaseShift;
        steps.push_back({kind, platform::Key{}, now_us});
      }
      // Steps over the second word, or the 5 of "wait 5" would also be typed as a key.
      ++k;
      continue;
    }
    const std::optional<platform::Key> key = keyOfName(word);
    if (!key) return UnknownKeyName{std::string(word)};
    // In "a wait 2 b", a is stamped 0 and b 2,000,000; keys with no wait between them share a
    // time.
    steps.push_back({ScriptStep::Kind::key, *key, now_us});
  }
  return steps;
}

void queueKeyScript(platform::Keyboard& keyboard, const std::vector<ScriptStep>& steps) {
  for (const ScriptStep& step : steps) keyboard.push(step);
}

}  // namespace kavrex::tool::terminal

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
  if (name.size() == 1 && isPrintable(name[0])) return platform::keys::forCharacter(name[0]);
  if (name.size() == kShiftPrefix.size() + 1 && sameIgnoringCase(name.substr(0, kShiftPrefix.size()), kShiftPrefix) &&
      isPrintable(name.back())) {
    return platform::keys::withShift(platform::keys::forCharacter(name.back()));
  }
  for (const NamedKey& named : kNamedKeys) {
    if (sameIgnoringCase(name, named.name)) return named.key;
  }
  return std::nullopt;
}

}  // namespace

std::variant<std::vector<Key>, UnknownKeyName> parseKeyScript(std::string_view text) {
  std::vector<Key> keys;
  std::size_t at = 0;
  while (at < text.size()) {
    if (isBlank(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !isBlank(text[end])) ++end;
    const std::string_view name = text.substr(at, end - at);
    const std::optional<Key> key = keyOfName(name);
    if (!key) return UnknownKeyName{std::string(name)};
    keys.push_back(*key);
    at = end;
  }
  return keys;
}

}  // namespace kavrex::tool::terminal

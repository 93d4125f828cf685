#include "tool/cli/argument_scan.hpp"

#include <cstdint>
#include <optional>

#include "tool/cli/keyword.hpp"

namespace kavrex::tool {

namespace {

constexpr std::string_view kSystemIdKeyword = "systemID=";
constexpr std::string_view kBuKeyword = "bu=";

// Exactly one character "1" to "8": HDD#1 .. HDD#8.
std::optional<std::uint8_t> driveOfWord(std::string_view word) {
  if (word.size() != 1 || word[0] < '1' || word[0] > '8') return std::nullopt;
  return static_cast<std::uint8_t>(0x80 + (word[0] - '1'));
}

bool isScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::optional<unsigned> hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// "0x" or "0X" counts as a prefix only when a digit follows it.
bool hasHexPrefixAt(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
         hexDigitValue(text[at + 2]).has_value();
}

// One "%x" conversion at text[pos], blanks already skipped: an optional
// sign, an optional 0x, hex digits. The value wraps instead of overflowing,
// so its low byte is always that of the last two digits.
std::optional<std::uint32_t> scanHexNumber(std::string_view text, std::size_t& pos) {
  std::size_t at = pos;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  if (hasHexPrefixAt(text, at)) at += 2;
  std::uint32_t value = 0;
  std::size_t digits = 0;
  while (at < text.size()) {
    std::optional<unsigned> digit = hexDigitValue(text[at]);
    if (!digit) break;
    value = (value << 4) | *digit;
    ++at;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  pos = at;
  return negative ? 0u - value : value;
}

void skipScanSpace(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && isScanSpace(text[pos])) ++pos;
}

enum class WordEffect { taken, actsAtOnce, stopScan };

// The row a command word names; an option's row is no word's.
const CommandRow* commandWordRow(std::string_view word) {
  const CommandRow* row = commandOfWord(word);
  return row != nullptr && !row->fromOption ? row : nullptr;
}

// A command word: the row becomes the command, or acts at once.
WordEffect applyCommandWord(const std::string& word, const CommandRow& row, RunSettings& settings) {
  if (row.actsAtOnce) return WordEffect::actsAtOnce;
  settings.command = &row;
  if (!row.fullKeyword.empty() && keywordMatches(word, row.fullKeyword)) settings.viewAll = true;
  return WordEffect::taken;
}

// The rules in their order; the first that matches the word decides. The
// command words come before the drive digit; no command word is one, so
// their place among the other rules changes nothing.
WordEffect applyWord(const std::string& word, RunSettings& settings) {
  if (keywordMatches(word, "V1")) {
    settings.iplType = IplType::v1;
  } else if (keywordMatches(word, "V2")) {
    settings.iplType = IplType::v2;
  } else if (const CommandRow* row = commandWordRow(word)) {
    return applyCommandWord(word, *row, settings);
  } else if (std::optional<std::uint8_t> drive = driveOfWord(word)) {
    settings.drive = *drive;
  } else if (keywordPrefixMatches(word, kSystemIdKeyword, kSystemIdKeyword.size())) {
    SystemIdScan scan = scanSystemIds(std::string_view(word).substr(kSystemIdKeyword.size()));
    settings.systemIds = scan.ids;
    settings.systemIdCount = scan.count;
  } else if (keywordPrefixMatches(word, kBuKeyword, kBuKeyword.size())) {
    settings.buFileName = word.substr(kBuKeyword.size());
  } else if (keywordMatches(word, "buonly")) {
    settings.buOnly = true;
  } else if (!settings.fileName) {
    settings.fileName = word;
  } else {
    // A second word that is no keyword: nothing can run.
    settings.command = nullptr;
    return WordEffect::stopScan;
  }
  return WordEffect::taken;
}

}  // namespace

SystemIdScan scanSystemIds(std::string_view text) {
  SystemIdScan scan;
  std::size_t pos = 0;
  for (std::size_t index = 0; index < scan.ids.size(); ++index) {
    if (index > 0) {
      if (pos >= text.size() || text[pos] != ',') break;
      ++pos;
    }
    skipScanSpace(text, pos);
    // Input ending before the first conversion counts as -1, as scanf's EOF.
    if (pos >= text.size()) {
      if (index == 0) scan.count = -1;
      break;
    }
    std::optional<std::uint32_t> number = scanHexNumber(text, pos);
    if (!number) break;
    scan.ids[index] = static_cast<std::uint8_t>(*number);
    ++scan.count;
  }
  return scan;
}

const CommandRow* scanArguments(std::span<const std::string> words, RunSettings& settings) {
  for (const std::string& word : words) {
    switch (applyWord(word, settings)) {
      case WordEffect::taken:
        break;
      case WordEffect::actsAtOnce:
        return commandWordRow(word);
      case WordEffect::stopScan:
        return nullptr;
    }
  }
  return nullptr;
}

}  // namespace kavrex::tool

#include "tool/records/hex_dump.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace kavrex::tool {

namespace {

constexpr std::size_t kDumpLineBytes = 16;
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
// The offset's digits and ':', " %2.2X" per byte, "   ", the characters
// and " \n".
constexpr std::size_t kLineCapacity = 2 * sizeof(unsigned) + 1 + 3 * kDumpLineBytes + 3 + kDumpLineBytes + 2;

// One line built in a buffer and written with one call: the dump prints
// 32 lines a sector, and a call per byte was most of what it cost.
class DumpLine {
 public:
  // "%3.3X:": at least three digits, more when the offset needs them.
  void offset(std::size_t value) {
    unsigned digits = 3;
    while (digits < 2 * sizeof(unsigned) && (static_cast<unsigned>(value) >> (4 * digits)) != 0) ++digits;
    for (unsigned i = digits; i-- > 0;) put(kHexDigits[(static_cast<unsigned>(value) >> (4 * i)) & 0x0F]);
    put(':');
  }
  void hexByte(std::uint8_t byte) {
    put(' ');
    put(kHexDigits[byte >> 4]);
    put(kHexDigits[byte & 0x0F]);
  }
  void characterColumn(std::span<const std::uint8_t> line) {
    for (const char c : std::string_view("   ")) put(c);
    for (const std::uint8_t byte : line) put(isDumpPrintable(byte) ? static_cast<char>(byte) : '.');
    put(' ');
    put('\n');
  }
  void writeTo(std::FILE* out) const { std::fwrite(text_.data(), 1, length_, out); }

 private:
  void put(char c) { text_[length_++] = c; }

  std::array<char, kLineCapacity> text_{};
  std::size_t length_ = 0;
};

}  // namespace

void hexDump(std::FILE* out, std::span<const std::uint8_t> bytes) {
  for (std::size_t start = 0; start < bytes.size(); start += kDumpLineBytes) {
    const std::span<const std::uint8_t> line = bytes.subspan(start, std::min(kDumpLineBytes, bytes.size() - start));
    DumpLine text;
    text.offset(start);
    for (const std::uint8_t byte : line) text.hexByte(byte);
    if (line.size() == kDumpLineBytes) text.characterColumn(line);
    text.writeTo(out);
  }
}

}  // namespace kavrex::tool

#include "tool/records/hex_dump.hpp"

namespace kavrex::tool {

namespace {

constexpr std::size_t kDumpLineBytes = 16;

void printCharacterColumn(std::FILE* out, std::span<const std::uint8_t> line) {
  std::fputs("   ", out);
  for (const std::uint8_t byte : line) {
    std::fprintf(out, "%c", isDumpPrintable(byte) ? byte : '.');
  }
  std::fputs(" \n", out);
}

}  // namespace

void hexDump(std::FILE* out, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % kDumpLineBytes == 0) std::fprintf(out, "%3.3X:", static_cast<unsigned>(i));
    std::fprintf(out, " %2.2X", bytes[i]);
    if (i % kDumpLineBytes == kDumpLineBytes - 1) {
      printCharacterColumn(out, bytes.subspan(i + 1 - kDumpLineBytes, kDumpLineBytes));
    }
  }
}

}  // namespace kavrex::tool

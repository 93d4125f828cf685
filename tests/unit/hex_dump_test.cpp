#include "tool/records/hex_dump.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/unit/display_test_support.hpp"

namespace kavrex::tool {
namespace {

TEST(HexDump, SectorIsThirtyTwoNumberedLines) {
  std::array<std::uint8_t, 512> sector{};
  for (std::size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<std::uint8_t>(i);
  test::CapturedStream out;
  hexDump(out.file(), sector);
  const std::string text = out.text();

  const std::vector<std::string> all = test::lines(text);
  ASSERT_EQ(all.size(), 32u);
  EXPECT_EQ(all[0],
            "000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F   ................ ");
  EXPECT_EQ(all[4],
            "040: 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F   @ABCDEFGHIJKLMNO ");
  EXPECT_EQ(all[31].substr(0, 4), "1F0:");
  EXPECT_EQ(text.back(), '\n');
}

TEST(HexDump, CharacterColumnKeepsPrintableAndHalfWidthBytes) {
  // 41h A, 7Fh DEL, A0h, E0h, 00h, B1h (half-width katakana), then the
  // edges of both printable ranges: 20h, 7Eh, A1h, DFh, 1Fh.
  const std::array<std::uint8_t, 16> line = {0x41, 0x7F, 0xA0, 0xE0, 0x00, 0xB1, 0x20, 0x7E,
                                             0xA1, 0xDF, 0x1F, 0x80, 0xFF, 0x5A, 0x30, 0x2E};
  test::CapturedStream out;
  hexDump(out.file(), line);
  const std::string expected =
      "000: 41 7F A0 E0 00 B1 20 7E A1 DF 1F 80 FF 5A 30 2E   A...." "\xB1" " ~" "\xA1\xDF" "...Z0. \n";
  EXPECT_EQ(out.text(), expected);
}

TEST(HexDump, ShortLastLineHasNoCharacterColumn) {
  const std::array<std::uint8_t, 18> bytes{};
  test::CapturedStream out;
  hexDump(out.file(), bytes);
  EXPECT_EQ(out.text(),
            "000: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00   ................ \n"
            "010: 00 00");
}

}  // namespace
}  // namespace kavrex::tool

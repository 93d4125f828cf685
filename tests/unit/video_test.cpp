// The screen model: teletype control characters, wrap, scroll, cursor and
// mode, and the text memory that holds the characters.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/bios/video.hpp"

namespace kavrex::platform {
namespace {

// text() and row() treat blanks differently: an empty screen gives "" from text(), while row(0)
// still returns all 80 columns as spaces, so a comparison with a whole row has to include the
// padding.
TEST(Video, StartsBlankInTextModeWithTheUnderlineCursor) {
  Video video;
  EXPECT_EQ(video.text(), "");
  EXPECT_EQ(video.row(0), std::string(80, ' '));
  EXPECT_EQ(video.mode(), 0x03);
  EXPECT_EQ(video.cursorShape(), 0x0607);
  EXPECT_TRUE(video.cursorVisible());
}

TEST(Video, CarriageReturnLineFeedAndBackspaceMoveTheCursor) {
  struct Case {
    const char* name;
    std::string output;
    std::string screen;
    std::uint8_t row;
    std::uint8_t column;
  };
  // The cursor is checked beside the text because text() cannot show a move that writes nothing.
  // For "ab\ncd" the line feed goes from row 0, column 2 to row 1, column 2, so "cd" fills columns
  // 2 and 3 and the cursor ends at column 4.
  const Case cases[] = {
      {"plain text", "boot", "boot", 0, 4},
      {"CR LF", "one\r\ntwo", "one\ntwo", 1, 3},
      {"LF keeps the column", "ab\ncd", "ab\n  cd", 1, 4},
      {"CR overwrites", "abc\rX", "Xbc", 0, 1},
      {"BS moves left without erasing", "abc\b", "abc", 0, 2},
      {"BS then a character overwrites", "abc\bZ", "abZ", 0, 3},
      {"BS stops at column 0", "\b\b\bx", "x", 0, 1},
      {"BS at column 0 stays on the row", "ab\r\n\bq", "ab\nq", 1, 1},
      {"BEL leaves no mark", "a\ab", "ab", 0, 2},
  };
  for (const Case& c : cases) {
    Video video;
    video.teletype(c.output);
    EXPECT_EQ(video.text(), c.screen) << c.name;
    EXPECT_EQ(video.cursorRow(), c.row) << c.name;
    EXPECT_EQ(video.cursorColumn(), c.column) << c.name;
  }
}

TEST(Video, WrapsAtColumn80) {
  Video video;
  video.teletype(std::string(79, '-'));
  EXPECT_EQ(video.cursorColumn(), 79);
  // The wrap happens as column 79 is filled, not when the next character arrives: the cursor is
  // already at row 1, column 0 before 'n' is written.
  video.teletype('+');
  EXPECT_EQ(video.cursorRow(), 1);
  EXPECT_EQ(video.cursorColumn(), 0);
  video.teletype('n');
  EXPECT_EQ(video.row(0), std::string(79, '-') + "+");
  EXPECT_EQ(video.row(1).substr(0, 2), "n ");
}

TEST(Video, ScrollsUpAtTheBottomRow) {
  Video video;
  for (int line = 0; line < 25; ++line) {
    video.teletype("line " + std::to_string(line));
    if (line < 24) video.teletype("\r\n");
  }
  EXPECT_EQ(video.row(0).substr(0, 6), "line 0");
  EXPECT_EQ(video.row(24).substr(0, 7), "line 24");
  video.teletype("\r\n");  // the line feed on row 24 scrolls
  EXPECT_EQ(video.row(0).substr(0, 7), "line 1 ");
  EXPECT_EQ(video.row(23).substr(0, 7), "line 24");
  EXPECT_EQ(video.row(24), std::string(80, ' '));
  EXPECT_EQ(video.cursorRow(), 24);
  EXPECT_EQ(video.cursorColumn(), 0);
}

TEST(Video, WritingTheLastCellScrolls) {
  Video video;
  video.teletype("top");
  video.setCursor(24, 79);
  // The character is stored before the wrap scrolls the screen, so it moves up with its row from
  // 24 to 23 and keeps column 79.
  video.teletype('!');
  EXPECT_EQ(video.row(23).back(), '!');
  EXPECT_EQ(video.row(0), std::string(80, ' '));  // "top" scrolled away
  EXPECT_EQ(video.cursorRow(), 24);
  EXPECT_EQ(video.cursorColumn(), 0);
}

TEST(Video, SetCursorPlacesTheNextCharacter) {
  Video video;
  video.setCursor(17, 4);
  video.teletype("status");
  EXPECT_EQ(video.row(17).substr(0, 10), "    status");
  EXPECT_EQ(video.cursorRow(), 17);
  EXPECT_EQ(video.cursorColumn(), 10);
}

TEST(Video, ModeSetClearsAndHomesButBit7KeepsTheScreen) {
  Video video;
  video.teletype("menu\r\nlines");
  video.setCursorShape(0x2100);
  video.setMode(0x03);
  EXPECT_EQ(video.text(), "");
  EXPECT_EQ(video.cursorRow(), 0);
  EXPECT_EQ(video.cursorColumn(), 0);
  EXPECT_EQ(video.mode(), 0x03);
  EXPECT_EQ(video.cursorShape(), kCursorShapeUnderline) << "a mode set shows the cursor again";

  video.teletype("kept");
  // 0x83 is mode 0x03 with bit 7 set. The bit asks for the text to be kept and is not part of the
  // mode reported afterwards.
  video.setMode(0x83);
  EXPECT_EQ(video.text(), "kept");
  EXPECT_EQ(video.mode(), 0x03);
}

TEST(Video, CursorShapeKeepsTheValuePassed) {
  Video video;
  video.setCursorShape(0x2100);
  EXPECT_EQ(video.cursorShape(), 0x2100);
  EXPECT_FALSE(video.cursorVisible());
  video.setCursorShape(0x0607);
  EXPECT_TRUE(video.cursorVisible());
}

TEST(Video, TheCharactersLiveInTextMemoryWithTheirAttributes) {
  std::array<std::uint8_t, kTextMemoryBytes> memory{};
  // The model writes straight into this array, so the array is declared first and outlives it. A
  // cell takes two bytes, the character at the even offset and its attribute at the odd one after
  // it.
  Video video{Video::TextMemory(memory)};
  EXPECT_EQ(memory[0], ' ');  // cleared: blanks in light grey
  EXPECT_EQ(memory[1], 0x07);
  EXPECT_EQ(memory[kTextMemoryBytes - 2], ' ');

  memory[3] = 0x1F;  // a program's own attribute stays under the teletype
  video.teletype("ab");
  EXPECT_EQ(memory[0], 'a');
  EXPECT_EQ(memory[2], 'b');
  EXPECT_EQ(memory[3], 0x1F);

  // What a program writes there itself is on the screen.
  memory[2 * (80 + 5)] = 'Z';
  // Row 1, column 5 is cell 85, so its character lies at byte 170. at() and text() both see the
  // direct write, which shows that no second copy of the screen is kept.
  EXPECT_EQ(video.at(1, 5), 'Z');
  EXPECT_EQ(video.text(), "ab\n     Z");

  video.setCursor(24, 0);
  video.teletype("\n");  // scrolls: row 1 moves up, the new last row is blank
  EXPECT_EQ(video.at(0, 5), 'Z');
  EXPECT_EQ(memory[kTextMemoryBytes - 2], ' ');
  EXPECT_EQ(memory[kTextMemoryBytes - 1], 0x07);
}

}  // namespace
}  // namespace kavrex::platform

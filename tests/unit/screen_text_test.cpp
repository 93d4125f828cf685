// The PC's screen as text: the printout's 25 lines without trailing blanks,
// and the characters a terminal cannot show as blanks.

#include <gtest/gtest.h>

#include <string>

#include "platform/bios/video.hpp"
#include "tool/terminal/screen_text.hpp"

namespace kavrex::tool::terminal {
namespace {

TEST(ScreenText, APrintoutHasTwentyFiveLinesWithoutTrailingBlanks) {
  platform::Video video;
  video.setCursor(2, 3);
  video.teletype("*A#11 06   ");
  video.setCursor(24, 70);
  video.teletype("last");

  std::string expected = "\n\n   *A#11 06\n";
  for (int row = 3; row < 24; ++row) expected += '\n';
  expected += std::string(70, ' ') + "last\n";
  EXPECT_EQ(screenPrintout(video), expected);
  EXPECT_EQ(screenPrintout(platform::Video{}), std::string(25, '\n'));
}

TEST(ScreenText, CellsThatAreNotPrintableAsciiShowAsBlanks) {
  EXPECT_EQ(displayedCharacter(0x00), ' ');  // V1's inactive mark
  EXPECT_EQ(displayedCharacter(0x07), ' ');
  EXPECT_EQ(displayedCharacter(0x7F), ' ');
  EXPECT_EQ(displayedCharacter(0xB3), ' ');
  EXPECT_EQ(displayedCharacter('~'), '~');
  EXPECT_EQ(displayedCharacter(' '), ' ');

  platform::Video video;
  video.teletype(std::string("x\x00y", 3));
  EXPECT_EQ(displayedRow(video, 0), "x y" + std::string(77, ' '));
  EXPECT_EQ(screenPrintout(video).substr(0, 4), "x y\n");
}

}  // namespace
}  // namespace kavrex::tool::terminal

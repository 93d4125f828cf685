/*
 * Builds text in layers, cell to row to screen, so the drawn terminal and the printout agree on
 * each character.
 */
#include "tool/terminal/screen_text.hpp"

namespace kavrex::tool::terminal {

char displayedCharacter(std::uint8_t cell) {
  return cell >= 0x20 && cell < 0x7F ? static_cast<char>(cell) : ' ';
}

std::string displayedRow(const platform::Video& video, std::uint8_t row) {
  std::string text(platform::kScreenColumns, ' ');
  for (std::uint8_t column = 0; column < platform::kScreenColumns; ++column) {
    text[column] = displayedCharacter(video.at(row, column));
  }
  return text;
}

std::string screenPrintout(const platform::Video& video) {
  std::string printout;
  for (std::uint8_t row = 0; row < platform::kScreenRows; ++row) {
    std::string line = displayedRow(video, row);
    // For an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole line goes.
    line.erase(line.find_last_not_of(' ') + 1);
    printout += line;
    printout += '\n';
  }
  return printout;
}

}  // namespace kavrex::tool::terminal

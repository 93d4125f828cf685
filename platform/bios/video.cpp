/*
 * Turns teletype output, cursor moves and mode sets into character and attribute bytes in the text
 * memory, and reads the characters back as strings. Printing stores at the shared cursor, and a
 * line feed on the bottom row scrolls. setCursor may leave the cursor off the screen, so teletype
 * and lineFeed pull it back before a cell is written.
 */
#include "platform/bios/video.hpp"

#include <algorithm>

namespace kavrex::platform {

namespace {
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kKeepContentsBit = 0x80;
}  // namespace

void Video::teletype(std::uint8_t character) {
  switch (character) {
    case kCarriageReturn:
      column_ = 0;
      return;
    case kLineFeed:
      lineFeed();
      return;
    case kBackspace:
      if (column_ > 0) --column_;
      return;
    case kBell:
      return;
    default:
      break;
  }
  // The wrap below is immediate, so only setCursor leaves the column this far out: from row 30,
  // column 90, the screen scrolls and the character lands at row 24, column 0.
  if (column_ >= kScreenColumns) {
    column_ = 0;
    lineFeed();
  }
  // Row 30, column 5 writes on row 24 without scrolling.
  if (row_ >= kScreenRows) row_ = kScreenRows - 1;
  memory_[cellOffset(row_, column_)] = character;  // the attribute stays, as with the BIOS teletype
  if (++column_ == kScreenColumns) {
    column_ = 0;
    lineFeed();
  }
}

void Video::teletype(const std::string& text) {
  for (char character : text) teletype(static_cast<std::uint8_t>(character));
}

void Video::setCursor(std::uint8_t row, std::uint8_t column) {
  row_ = row;
  column_ = column;
}

void Video::setMode(std::uint8_t mode) {
  mode_ = static_cast<std::uint8_t>(mode & ~kKeepContentsBit);
  if ((mode & kKeepContentsBit) == 0) clear();
  row_ = 0;
  column_ = 0;
  cursorShape_ = kCursorShapeUnderline;  // a mode set shows the cursor again, as on a PC
}

std::string Video::row(std::uint8_t row) const {
  std::string text(kScreenColumns, ' ');
  for (std::uint8_t column = 0; column < kScreenColumns; ++column) text[column] = static_cast<char>(at(row, column));
  return text;
}

std::vector<std::string> Video::rows() const {
  std::vector<std::string> all;
  for (std::uint8_t r = 0; r < kScreenRows; ++r) all.push_back(row(r));
  return all;
}

std::string Video::text() const {
  std::vector<std::string> lines = rows();
  for (std::string& line : lines) {
    // On an all-blank line the search gives npos, and npos + 1 is 0, so the whole line goes.
    line.erase(line.find_last_not_of(' ') + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

void Video::clear() {
  for (std::uint8_t row = 0; row < kScreenRows; ++row) blankRow(row);
  row_ = 0;
  column_ = 0;
}

void Video::blankRow(std::uint8_t row) {
  for (std::uint8_t column = 0; column < kScreenColumns; ++column) {
    memory_[cellOffset(row, column)] = kBlank;
    memory_[cellOffset(row, column) + 1] = kNormalAttribute;
  }
}

void Video::lineFeed() {
  if (row_ + 1 < kScreenRows) {
    ++row_;
    return;
  }
  row_ = kScreenRows - 1;
  scrollUp();
}

void Video::scrollUp() {
  // The source starts at byte 160, after the destination, so a forward copy handles the overlap;
  // attributes move along.
  std::copy(memory_.begin() + cellOffset(1, 0), memory_.end(), memory_.begin());
  blankRow(kScreenRows - 1);
}

}  // namespace kavrex::platform

#pragma once
// The PC's text screen: 80 x 25 characters, one page, a cursor with a
// position and a shape, and the video mode number. What INT 10h does to a
// screen lives here; the register unpacking lives in the BIOS console service.
//
// The characters live in the text memory of a colour adapter, B8000h in the
// PC: a character at each even byte, its attribute at the odd one after it.
// So what a boot code writes there itself shows on the screen too, as on a
// PC. A screen made on its own keeps such memory of its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bios_console_calls.hpp"

namespace kavrex::platform {

inline constexpr std::uint8_t kScreenColumns = 80;
inline constexpr std::uint8_t kScreenRows = 25;
inline constexpr std::uint8_t kTextMode80x25 = 0x03;
inline constexpr std::uint32_t kTextMemoryLinear = 0xB8000;
inline constexpr std::size_t kTextMemoryBytes = std::size_t{kScreenColumns} * kScreenRows * 2;
// Light grey on black, what a cleared screen holds.
inline constexpr std::uint8_t kNormalAttribute = 0x07;

class Video {
 public:
  using TextMemory = std::span<std::uint8_t, kTextMemoryBytes>;

  // A screen with text memory of its own.
  Video() : Video(TextMemory(ownMemory_)) {}
  // A screen in this text memory (the PC's at B8000h), cleared.
  explicit Video(TextMemory memory) : memory_(memory) { clear(); }
  // A copy would share the other's memory.
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;

  // Teletype output (INT 10h 0Eh): CR, LF and BS move the cursor, BEL makes
  // no mark, anything else is written and the cursor advances, wrapping at
  // the right edge and scrolling the screen up at the bottom.
  void teletype(std::uint8_t character);
  void teletype(const std::string& text);

  // INT 10h 02h on page 0. Positions outside the screen are kept as given,
  // as a BIOS keeps them; the next character wraps into the screen.
  void setCursor(std::uint8_t row, std::uint8_t column);
  std::uint8_t cursorRow() const { return row_; }
  std::uint8_t cursorColumn() const { return column_; }

  // INT 10h 01h: the CX value as passed (start line in CH, end line in CL).
  void setCursorShape(std::uint16_t shape) { cursorShape_ = shape; }
  std::uint16_t cursorShape() const { return cursorShape_; }
  // CH bit 5 turns the cursor off.
  bool cursorVisible() const { return (cursorShape_ & 0x2000) == 0; }

  // INT 10h 00h: the screen is blanked and the cursor homed unless bit 7 of
  // the mode number asks to keep the contents.
  void setMode(std::uint8_t mode);
  std::uint8_t mode() const { return mode_; }

  std::uint8_t at(std::uint8_t row, std::uint8_t column) const { return memory_[cellOffset(row, column)]; }
  // One row of 80 characters, blanks included.
  std::string row(std::uint8_t row) const;
  std::vector<std::string> rows() const;
  // The screen as lines with their trailing blanks removed and trailing empty
  // lines dropped, joined by '\n': what a person would copy from it.
  std::string text() const;

 private:
  static std::size_t cellOffset(std::uint8_t row, std::uint8_t column) {
    return (std::size_t{row} * kScreenColumns + column) * 2;
  }
  void clear();
  void blankRow(std::uint8_t row);
  void lineFeed();
  void scrollUp();

  std::array<std::uint8_t, kTextMemoryBytes> ownMemory_{};
  TextMemory memory_;
  std::uint8_t row_ = 0;
  std::uint8_t column_ = 0;
  std::uint16_t cursorShape_ = kCursorShapeUnderline;
  std::uint8_t mode_ = kTextMode80x25;
};

}  // namespace kavrex::platform

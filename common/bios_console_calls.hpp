#pragma once
// The BIOS console services as the boot code calls them and the tool's PC
// answers them: the screen (INT 10h), the wait (INT 15h) and the keyboard
// (INT 16h), their function numbers (in AH) and the values the boot code
// passes. The constants marked "nasm" are the boot code's too
// (cmake/NasmConstants.cmake writes them into shared_layout.inc).

#include <cstdint>

namespace kavrex {

inline constexpr std::uint8_t kVideoInterrupt = 0x10;  // nasm VIDEO_INT
inline constexpr std::uint8_t kSystemInterrupt = 0x15;  // nasm SYSTEM_INT
inline constexpr std::uint8_t kKeyboardInterrupt = 0x16;  // nasm KEYBOARD_INT

// The screen, INT 10h.
inline constexpr std::uint8_t kVideoSetMode = 0x00;  // nasm VIDEO_SET_MODE: AL = mode; blanks the screen, cursor home
inline constexpr std::uint8_t kVideoCursorShape = 0x01;  // nasm VIDEO_CURSOR_SHAPE: CH = start line, CL = end line
inline constexpr std::uint8_t kVideoSetCursor = 0x02;  // nasm VIDEO_SET_CURSOR: BH = page, DH = row, DL = column
inline constexpr std::uint8_t kVideoGetCursor = 0x03;  // returns DH = row, DL = column, CX = shape
inline constexpr std::uint8_t kVideoTeletype = 0x0E;  // nasm VIDEO_TELETYPE: AL = character, BH = page, BL = colour
inline constexpr std::uint8_t kVideoGetMode = 0x0F;  // nasm VIDEO_GET_MODE: returns AL = mode, AH = columns, BH = page
// The one page the screen shows.
inline constexpr std::uint8_t kVideoPage = 0;  // nasm VIDEO_PAGE
// Cursor shapes (CX of 01h): the underline, and a start line with bit 5
// set, which shows no cursor.
inline constexpr std::uint16_t kCursorShapeUnderline = 0x0607;  // nasm CURSOR_NORMAL
inline constexpr std::uint16_t kCursorShapeHidden = 0x2100;  // nasm CURSOR_HIDDEN

// The wait, INT 15h.
inline constexpr std::uint8_t kSystemWait = 0x86;  // nasm SYSTEM_WAIT: CX:DX = microseconds; CF set if missing

// The keyboard, INT 16h.
inline constexpr std::uint8_t kKeyboardRead = 0x00;  // nasm KEYBOARD_READ: returns AH = scan code, AL = character
inline constexpr std::uint8_t kKeyboardCheck = 0x01;  // nasm KEYBOARD_CHECK: ZF clear when a key waits (AX = that key)
inline constexpr std::uint8_t kKeyboardShifts = 0x02;  // nasm KEYBOARD_SHIFTS: AL bit 0 right Shift, bit 1 left Shift

}  // namespace kavrex

#pragma once
// The BIOS console services as the boot code calls them and the tool's PC
// answers them: the screen (INT 10h), the wait (INT 15h) and the keyboard
// (INT 16h). The constants marked "nasm" are the boot code's too
// (cmake/NasmConstants.cmake writes them into shared_layout.inc).

#include <cstdint>

namespace kavrex {

inline constexpr std::uint8_t kVideoInterrupt = 0x10;  // nasm VIDEO_INT
inline constexpr std::uint8_t kSystemInterrupt = 0x15;  // nasm SYSTEM_INT
inline constexpr std::uint8_t kKeyboardInterrupt = 0x16;  // nasm KEYBOARD_INT

}  // namespace kavrex

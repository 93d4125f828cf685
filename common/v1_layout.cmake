# Writes OUTPUT, the NASM include of the V1 block's layout, from INPUT
# (common/v1_layout.hpp): every `inline constexpr std::uint8_t NAME = 0xHH;`
# or `std::uint16_t` line becomes `NAME equ 0xHH`.
set(pattern "^inline constexpr std::uint(8|16)_t ([A-Za-z0-9_]+) = (0x[0-9A-Fa-f]+);")
file(STRINGS ${INPUT} lines REGEX "${pattern}")
set(body "; Generated from ${INPUT}; do not edit.\n")
set(count 0)
foreach(line ${lines})
  string(REGEX REPLACE "${pattern}.*$" "\\2 equ \\3" entry "${line}")
  string(APPEND body "${entry}\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${INPUT}: no layout constants found")
endif()
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

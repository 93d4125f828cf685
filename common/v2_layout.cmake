# Writes OUTPUT, the NASM include of the V2 segment's fixed addresses, from
# INPUT (common/v2_layout.hpp): every `inline constexpr std::uint16_t NAME =
# 0xHHHH;` line becomes `at_NAME equ 0xHHHH`.
file(STRINGS ${INPUT} lines
     REGEX "^inline constexpr std::uint16_t [A-Za-z0-9_]+ = 0x[0-9A-Fa-f]+;")
set(body "; Generated from ${INPUT}; do not edit.\n")
set(count 0)
foreach(line ${lines})
  string(REGEX REPLACE "^inline constexpr std::uint16_t ([A-Za-z0-9_]+) = (0x[0-9A-Fa-f]+);.*$"
         "at_\\1 equ \\2" entry "${line}")
  string(APPEND body "${entry}\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${INPUT}: no layout constants found")
endif()
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

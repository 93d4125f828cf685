# Writes OUTPUT, a NASM include of a block's layout, from INPUT (a C++ header
# of common/): every `inline constexpr std::uintW_t NAME = 0xHH;` line whose
# width W is one of WIDTHS (a regex alternation such as "8|16") becomes
# `<PREFIX>NAME equ 0xHH`. PREFIX may be empty.
foreach(required INPUT OUTPUT WIDTHS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "LayoutInclude.cmake: ${required} is not set")
  endif()
endforeach()
set(pattern "^inline constexpr std::uint(${WIDTHS})_t ([A-Za-z0-9_]+) = (0x[0-9A-Fa-f]+);")
file(STRINGS ${INPUT} lines REGEX "${pattern}")
set(body "; Generated from ${INPUT}; do not edit.\n")
set(count 0)
foreach(line ${lines})
  string(REGEX REPLACE "${pattern}.*$" "${PREFIX}\\2 equ \\3" entry "${line}")
  string(APPEND body "${entry}\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${INPUT}: no layout constants found")
endif()
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

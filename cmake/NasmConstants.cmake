# Writes OUTPUT, a NASM include, from C++ headers of common/: the one way a
# constant of those headers reaches the boot code. Two kinds of line are
# read, and a line of either kind that does not read in its form fails the
# build, naming the header and the line, so that no constant is left out
# unseen.
#
# In every header of SHARED (separated by "|"): a line whose comment begins
# with "nasm NAME",
#   inline constexpr std::size_t kRecordLbaOffset = 8;  // nasm SLOT_LBA: ...
# becomes `SLOT_LBA equ 8`. A value that names earlier shared constants is
# written with their NASM names; one that names a constant which carries no
# NASM name fails the build, so the two sides cannot drift.
#
# In the header LAYOUT, with PREFIX (may be empty): every other line that
# begins with `inline constexpr`,
#   inline constexpr std::uint16_t MbrSector = 0x0600;
# becomes `<PREFIX>MbrSector equ 0x0600`; its type is std::uint8_t or
# std::uint16_t, its value hexadecimal. C++-only values of a layout header
# are declared `constexpr`, without `inline`.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED OUTPUT)
  message(FATAL_ERROR "NasmConstants.cmake: OUTPUT is not set")
endif()
if(NOT SHARED AND NOT LAYOUT)
  message(FATAL_ERROR "NasmConstants.cmake: neither SHARED nor LAYOUT is set")
endif()

# A line whose first comment begins with "nasm": a shared constant.
set(shared_mark "^[^/]*// nasm( |$)")
set(shared_form "^inline constexpr [A-Za-z0-9_:]+ (k[A-Za-z0-9_]+) = ([^;]+);[ ]*// nasm ([A-Z][A-Z0-9_]*)")
set(layout_mark "^[ ]*inline constexpr ")
set(layout_form "^inline constexpr std::uint(8|16)_t ([A-Za-z_][A-Za-z0-9_]*) = (0x[0-9A-Fa-f]+);")

# Fails the build on line `number` of `header`, which does not read as `form`.
function(refuse_line header number line form)
  message(FATAL_ERROR "${header}:${number}: a line for the NASM include that does not read as\n"
                      "  ${form}\n  ${line}")
endfunction()

# The `equ` line of a shared constant: its value with the NASM names of the
# shared constants before it (`names`, kCxx=NASM pairs); a value that names
# any other constant fails the build.
function(shared_entry header number cxx value nasm names out)
  foreach(known ${names})
    string(REPLACE "=" ";" pair "${known}")
    list(GET pair 0 known_cxx)
    list(GET pair 1 known_nasm)
    string(REGEX REPLACE "(^|[^A-Za-z0-9_])${known_cxx}([^A-Za-z0-9_]|$)" "\\1${known_nasm}\\2" value "${value}")
  endforeach()
  if(value MATCHES "(^|[^A-Za-z0-9_])(k[A-Z][A-Za-z0-9_]*)")
    message(FATAL_ERROR "${header}:${number}: ${cxx} names ${CMAKE_MATCH_2}, which carries no NASM name")
  endif()
  set(${out} "${nasm} equ ${value}" PARENT_SCOPE)
endfunction()

set(body "; Generated from headers of common/ by cmake/NasmConstants.cmake; do not edit.\n")
set(count 0)
set(names "")
string(REPLACE "|" ";" shared_headers "${SHARED}")
set(headers ${shared_headers})
if(LAYOUT AND NOT LAYOUT IN_LIST headers)
  list(APPEND headers ${LAYOUT})
endif()

foreach(header ${headers})
  set(shared_here FALSE)
  if(header IN_LIST shared_headers)
    set(shared_here TRUE)
  endif()
  get_filename_component(header_name ${header} NAME)
  string(APPEND body "\n; ${header_name}\n")
  # Empty lines are kept, so that a line's number is its place.
  file(STRINGS ${header} lines ENCODING UTF-8)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "${shared_mark}")
      if(NOT shared_here)
        continue()
      endif()
      if(NOT line MATCHES "${shared_form}")
        refuse_line(${header} ${number} "${line}" "inline constexpr TYPE kNAME = VALUE;  // nasm NASM_NAME")
      endif()
      set(cxx ${CMAKE_MATCH_1})
      set(nasm ${CMAKE_MATCH_3})
      shared_entry(${header} ${number} ${cxx} "${CMAKE_MATCH_2}" ${nasm} "${names}" entry)
      list(APPEND names "${cxx}=${nasm}")
    elseif(header STREQUAL "${LAYOUT}" AND line MATCHES "${layout_mark}")
      if(NOT line MATCHES "${layout_form}")
        refuse_line(${header} ${number} "${line}" "inline constexpr std::uint16_t NAME = 0xHHHH;  (or std::uint8_t)")
      endif()
      set(entry "${PREFIX}${CMAKE_MATCH_2} equ ${CMAKE_MATCH_3}")
    else()
      continue()
    endif()
    string(APPEND body "${entry}\n")
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()

if(count EQUAL 0)
  message(FATAL_ERROR "NasmConstants.cmake: no constants for the NASM include in ${SHARED} ${LAYOUT}")
endif()
# A guard, since more than one include of a block may pull the file in.
get_filename_component(guard ${OUTPUT} NAME_WE)
string(TOUPPER "${guard}_INC" guard)
file(WRITE ${OUTPUT}.tmp "%ifndef ${guard}\n%define ${guard}\n${body}\n%endif\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

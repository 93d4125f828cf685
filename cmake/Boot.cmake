# Helpers for the boot blocks: assemble a flat binary with NASM (warnings
# are errors, a listing beside it) and embed a binary into a C++ source.

# Where common/ writes shared_layout.inc, the constants the boot code shares
# with the tool's headers; every assembly finds it.
set(KAVREX_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(KAVREX_SHARED_LAYOUT ${KAVREX_GENERATED_DIR}/shared_layout.inc)

# kavrex_nasm_include(<output.inc> [SHARED headers...] [LAYOUT header]
#                     [PREFIX prefix]): writes the include from those headers
# of common/ by cmake/NasmConstants.cmake, again whenever one changes.
function(kavrex_nasm_include output)
  cmake_parse_arguments(ARG "" "LAYOUT;PREFIX" "SHARED" ${ARGN})
  string(REPLACE ";" "|" shared "${ARG_SHARED}")
  get_filename_component(dir ${output} DIRECTORY)
  get_filename_component(name ${output} NAME)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -DSHARED=${shared} -DLAYOUT=${ARG_LAYOUT} -DPREFIX=${ARG_PREFIX}
            -DOUTPUT=${output} -P ${PROJECT_SOURCE_DIR}/cmake/NasmConstants.cmake
    DEPENDS ${ARG_SHARED} ${ARG_LAYOUT} ${PROJECT_SOURCE_DIR}/cmake/NasmConstants.cmake
    COMMENT "Generating ${name}"
    VERBATIM)
endfunction()

# kavrex_assemble(<output.bin> <source.asm> [DEPENDS files...])
function(kavrex_assemble output source)
  cmake_parse_arguments(ARG "" "" "DEPENDS;INCLUDES" ${ARGN})
  get_filename_component(name ${output} NAME_WE)
  set(include_flags -I${PROJECT_SOURCE_DIR}/common/ -I${CMAKE_CURRENT_SOURCE_DIR}/
      -I${KAVREX_GENERATED_DIR}/)
  foreach(dir ${ARG_INCLUDES})
    list(APPEND include_flags -I${dir}/)
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${NASM_EXECUTABLE} -f bin -w+all -w+error ${include_flags}
            -l ${output}.lst -o ${output} ${source}
    DEPENDS ${source} ${ARG_DEPENDS} ${KAVREX_SHARED_LAYOUT} kavrex_shared_layout
    COMMENT "Assembling ${name}"
    VERBATIM)
endfunction()

# kavrex_embed(<output.cpp> <input.bin> <symbol>): defines
#   extern const std::array<std::uint8_t, N> <symbol>;
# in namespace kavrex::images, declared by the caller's own header.
function(kavrex_embed output input symbol)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/Embed.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/Embed.cmake
    COMMENT "Embedding ${symbol}"
    VERBATIM)
endfunction()

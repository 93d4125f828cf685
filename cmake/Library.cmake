# kavrex_glob_library(<target> [RECURSE] [EXCLUDE files...]): a static library
# of every *.cpp in the calling folder (and, with RECURSE, in its sub-folders;
# EXCLUDE paths are relative to the calling folder). A folder that holds only headers so far still
# yields a library, so targets can link it before its first source lands.
function(kavrex_glob_library target)
  cmake_parse_arguments(ARG "RECURSE" "" "EXCLUDE" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT sources)
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers_only.cpp)
    file(WRITE ${placeholder} "// ${target} has no sources yet.\n")
    set(sources ${placeholder})
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

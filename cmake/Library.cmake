# kavrex_glob_library(<target>): a static library of every *.cpp in the
# calling folder.
function(kavrex_glob_library target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# kavrex_floor_library(<target> <folder> [EXCLUDE files...] [LINKS libraries...]):
# one floor of the layering, a static library of every *.cpp in <folder> (of
# the calling folder; EXCLUDE names are relative to <folder>), linked to the
# floors below it that it uses and to nothing else. Beside it, <target>_links
# links the whole library and nothing but LINKS into an empty program, so a
# symbol the floor takes from a floor above it, or from one it does not list,
# fails the build with an undefined reference.
set(KAVREX_LINK_CHECK_MAIN ${PROJECT_BINARY_DIR}/link_check_main.cpp)
file(WRITE ${KAVREX_LINK_CHECK_MAIN} "int main() { return 0; }\n")
function(kavrex_floor_library target folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LINKS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${dir}/${excluded})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  add_executable(${target}_links ${KAVREX_LINK_CHECK_MAIN})
  target_link_libraries(${target}_links PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
endfunction()

# Writes OUTPUT, a C++ source holding the bytes of INPUT as kavrex::images::SYMBOL.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT}
"// Generated from ${INPUT}; do not edit.
#include <array>
#include <cstdint>
namespace kavrex::images {
extern const std::array<std::uint8_t, ${size}> ${SYMBOL};
const std::array<std::uint8_t, ${size}> ${SYMBOL} = {
  ${bytes}
};
}  // namespace kavrex::images
")

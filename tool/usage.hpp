#pragma once
// The usage text, printed when no command can run. "size" is deliberately
// not in it.

#include <cstdio>
#include <string_view>

namespace kavrex::tool {

extern const std::string_view kUsageText;

// The whole text as one block through "%s".
void printUsage(std::FILE* out);

}  // namespace kavrex::tool

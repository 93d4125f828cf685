#pragma once
// The usage text, printed when no command can run. "size" is deliberately
// not in it.

#include <cstdio>

namespace kavrex::tool {

// The whole text as one block through "%s".
void printUsage(std::FILE* out);

}  // namespace kavrex::tool

#pragma once
// The usage text, printed when no command can run. "size" is deliberately
// not in it.

#include <cstdio>
#include <string_view>

namespace kavrex::tool {

// The whole text as one block through "%s".
void printUsage(std::FILE* out);

// "Quorvane IPL Ver 2.01": the usage text's first line without its blank,
// the banner that the V2 menu shows at its top.
std::string_view blockBanner();

}  // namespace kavrex::tool

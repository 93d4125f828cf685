#pragma once
// The answers to --help and --version, which run no command.

#include <cstdio>
#include <string>

namespace kavrex::tool {

// The usage text, a note on "size" (which the usage text leaves out), then
// the platform options.
void printHelp(std::FILE* out);

// The platform options' part of the help, naming the tool's --boot exit
// statuses.
std::string platformOptionsHelp();

// The tool's version and the banner of the boot blocks it carries.
void printVersion(std::FILE* out);

}  // namespace kavrex::tool

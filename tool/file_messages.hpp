#pragma once
// The one way a failed file operation is reported: the message on standard
// output, then the C library's text for the error number and a line break on
// standard error.

#include <cstdio>
#include <string>

namespace kavrex::tool {

inline constexpr const char* kFileCannotOpen = " file '%s' cannot open error %d. ";

// `format` takes the file name (%s) and the error number (%d). Standard output
// is flushed first, so on a terminal the text follows its message.
void printFileError(std::FILE* out, std::FILE* err, const char* format, const std::string& fileName,
                    int errorNumber);

}  // namespace kavrex::tool

/*
 * Reports a failed file operation on two streams; the error number comes by value, so printing
 * cannot change it.
 */
#include "tool/file_messages.hpp"

#include <cstring>

namespace kavrex::tool {

void printFileError(std::FILE* out, std::FILE* err, const char* format, const std::string& fileName,
                    int errorNumber) {
  std::fprintf(out, format, fileName.c_str(), errorNumber);
  std::fflush(out);
  std::fprintf(err, "%s\n", std::strerror(errorNumber));
}

}  // namespace kavrex::tool

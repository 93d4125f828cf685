/*
 * Owns a C library stream from open to close, and prints a failed file operation as a message plus
 * the system's error text.
 */
#include "tool/disk/host_file.hpp"

#include <cerrno>
#include <cstring>

namespace kavrex::tool {

HostFile::HostFile(const std::string& path, const char* mode) {
  errno = 0;
  file_.reset(std::fopen(path.c_str(), mode));
  if (file_ == nullptr) openErrno_ = errno;
}

bool HostFile::close() {
  if (file_ == nullptr) return false;
  // Ownership is given up before the close, so the destructor cannot close the stream again even
  // when fclose fails.
  return std::fclose(file_.release()) == 0;
}

void printFileError(std::FILE* out, std::FILE* err, const char* format, const std::string& fileName,
                    int errorNumber) {
  std::fprintf(out, format, fileName.c_str(), errorNumber);
  std::fflush(out);
  std::fprintf(err, "%s\n", std::strerror(errorNumber));
}

}  // namespace kavrex::tool

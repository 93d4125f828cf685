#pragma once
// A file of the host, opened through the C library and closed however its
// user ends, and the one way a failed file operation is reported: the
// message on standard output, then the C library's text for the error number
// and a line break on standard error.

#include <cstdio>
#include <memory>
#include <string>

namespace kavrex::tool {

inline constexpr const char* kFileCannotOpen = " file '%s' cannot open error %d. ";

class HostFile {
 public:
  // Opens `path` with the fopen `mode`. The error number is cleared first,
  // so after a failed open openErrno() is this open's reason, and after a
  // good one errno shows only what later calls set.
  HostFile(const std::string& path, const char* mode);

  bool isOpen() const { return file_ != nullptr; }
  int openErrno() const { return openErrno_; }
  std::FILE* get() const { return file_.get(); }

  // Closes the file now: true when the close succeeded, so that what the
  // stream still buffered reached the file; errno holds the reason
  // otherwise. A file that is not open closes as a failure.
  bool close();

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  int openErrno_ = 0;
};

// `format` takes the file name (%s) and the error number (%d). Standard output
// is flushed first, so on a terminal the text follows its message.
void printFileError(std::FILE* out, std::FILE* err, const char* format, const std::string& fileName,
                    int errorNumber);

}  // namespace kavrex::tool

#pragma once
// A stream whose text the test reads back: what a command prints to it stays
// in memory (open_memstream), so no file is needed.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kavrex::test {

class CapturedStream {
 public:
  CapturedStream() : file_(open_memstream(&bytes_, &size_)) {
    if (file_ == nullptr) throw std::runtime_error("open_memstream failed");
  }
  ~CapturedStream() {
    std::fclose(file_);
    std::free(bytes_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::FILE* file() const { return file_; }
  // Everything written so far.
  std::string text() {
    std::fflush(file_);
    return std::string(bytes_, size_);
  }

 private:
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_ = nullptr;
};

}  // namespace kavrex::test

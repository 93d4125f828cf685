#pragma once
// A text as standard input for a command run in the test's own process, as a
// user would type it or a pipe would give it: read from the start, with its
// end where the text ends (an empty text ends at once).

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace kavrex::test {

class TextInput {
 public:
  explicit TextInput(std::string_view text) : file_(std::tmpfile()) {
    if (file_ == nullptr) throw std::runtime_error("tmpfile failed");
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
      std::fclose(file_);
      throw std::runtime_error("cannot write the input text");
    }
    std::rewind(file_);
  }
  ~TextInput() { std::fclose(file_); }
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  std::FILE* file() const { return file_; }

 private:
  std::FILE* file_;
};

}  // namespace kavrex::test

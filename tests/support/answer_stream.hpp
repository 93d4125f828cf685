#pragma once
// Answers on standard input for an in-process run, as a user would type
// them: a stream that reads the given text.

#include <cstdio>
#include <stdexcept>
#include <string>

namespace kavrex::test {

class AnswerStream {
 public:
  explicit AnswerStream(std::string text)
      : text_(std::move(text)), file_(fmemopen(text_.data(), text_.size(), "r")) {
    if (file_ == nullptr) throw std::runtime_error("fmemopen failed");
  }
  ~AnswerStream() { std::fclose(file_); }
  AnswerStream(const AnswerStream&) = delete;
  AnswerStream& operator=(const AnswerStream&) = delete;

  std::FILE* file() const { return file_; }

 private:
  std::string text_;
  std::FILE* file_;
};

}  // namespace kavrex::test

#include "tool/run/prompt.hpp"

#include <array>

namespace kavrex::tool {

namespace {

// One line of at most 255 characters; a longer line is read in pieces, each
// of which is an answer of its own (and none of them a valid one).
constexpr int kAnswerLineBytes = 256;

enum class Answer { yes, no, askAgain };

Answer answerOfLine(const char* line) {
  char second = line[1];
  if (second != '\0' && second != '\n' && second != '\r') return Answer::askAgain;
  if (line[0] == 'Y' || line[0] == 'y') return Answer::yes;
  if (line[0] == 'N' || line[0] == 'n') return Answer::no;
  return Answer::askAgain;
}

}  // namespace

bool YesNoPrompt(std::FILE* in, std::FILE* out) {
  std::array<char, kAnswerLineBytes> line{};
  for (;;) {
    std::fflush(out);
    std::fputs(" Y/N ? ", out);
    std::fflush(out);
    if (std::fgets(line.data(), kAnswerLineBytes, in) == nullptr) return false;
    Answer answer = answerOfLine(line.data());
    if (answer != Answer::askAgain) return answer == Answer::yes;
  }
}

bool YesNoPrompt(const DiskAccess& access) {
  return YesNoPrompt(access.console.in, access.console.out);
}

}  // namespace kavrex::tool

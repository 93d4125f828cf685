#include "tool/run/prompt.hpp"

#include <unistd.h>

#include <array>
#include <cctype>
#include <string_view>

#include "tool/run/context.hpp"

namespace kavrex::tool {

namespace {

// One line of at most 255 characters; a longer line is read in pieces, each
// of which is an answer of its own (and none of them a valid one).
constexpr int kAnswerLineBytes = 256;
constexpr const char* kPromptText = " Y/N ? ";

bool sameWordFolded(std::string_view word, std::string_view answer) {
  if (word.size() != answer.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(word[i])) != answer[i]) return false;
  }
  return true;
}

std::optional<bool> answerOfLine(const char* line) {
  std::string_view word(line);
  while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) word.remove_suffix(1);
  if (sameWordFolded(word, "y") || sameWordFolded(word, "yes")) return true;
  if (sameWordFolded(word, "n") || sameWordFolded(word, "no")) return false;
  return std::nullopt;
}

void ask(std::FILE* stream, const char* text) {
  if (stream == nullptr) return;
  std::fputs(text, stream);
  std::fflush(stream);
}

// The question as the end-of-input line names it: without the blanks and
// line breaks around it.
std::string trimmedQuestion(std::string_view question) {
  const std::size_t first = question.find_first_not_of(" \n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = question.find_last_not_of(" \n");
  return std::string(question.substr(first, last - first + 1));
}

}  // namespace

Answer YesNoPrompt(std::FILE* in, std::FILE* out, std::FILE* echo) {
  std::array<char, kAnswerLineBytes> line{};
  for (;;) {
    std::fflush(out);
    ask(out, kPromptText);
    ask(echo, kPromptText);
    if (std::fgets(line.data(), kAnswerLineBytes, in) == nullptr) return Answer::endOfInput;
    if (const std::optional<bool> answer = answerOfLine(line.data())) {
      return *answer ? Answer::yes : Answer::no;
    }
  }
}

std::FILE* questionEcho(std::FILE* out, std::FILE* in, std::FILE* err) {
  if (isatty(fileno(out)) || !isatty(fileno(in))) return nullptr;
  return err;
}

bool askYesNo(DiskAccess& access, const char* question) {
  std::FILE* out = access.console.out;
  Questions& questions = access.questions;
  std::fputs(question, out);
  if (questions.answerYes) {
    std::fprintf(out, "%sy\n", kPromptText);
    return true;
  }
  ask(questions.echo, question);
  const Answer answer = YesNoPrompt(access.console.in, out, questions.echo);
  if (answer != Answer::endOfInput) return answer == Answer::yes;
  // The echo's line ends here, as the person's answer would have ended it.
  ask(questions.echo, "\n");
  if (!questions.unanswered) questions.unanswered = trimmedQuestion(question);
  return false;
}

}  // namespace kavrex::tool

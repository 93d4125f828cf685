// The yes/no prompt: which lines answer, which ask again, and the end of
// input as a safe no.

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/captured_stream.hpp"
#include "tool/run/prompt.hpp"

namespace kavrex::tool {
namespace {

struct PromptRun {
  Answer answer = Answer::no;
  std::string output;
};

PromptRun promptWith(const std::string& input) {
  std::FILE* in = std::tmpfile();
  if (in == nullptr) throw std::runtime_error("tmpfile failed");
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  test::CapturedStream out;
  PromptRun run;
  run.answer = YesNoPrompt(in, out.file());
  std::fclose(in);
  run.output = out.text();
  return run;
}

std::string questions(int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += " Y/N ? ";
  return text;
}

struct PromptCase {
  std::string input;
  bool answer;
  int questions;  // how often " Y/N ? " was printed
};

TEST(YesNoPrompt, AnswersAndRepeats) {
  const std::vector<PromptCase> cases = {
      {"y\n", true, 1},
      {"Y\n", true, 1},
      {"n\n", false, 1},
      {"N\n", false, 1},
      {"y\r\n", true, 1},
      {"y", true, 1},  // the last line may lack its line break
      {"yes\n", true, 1},
      {"YES\n", true, 1},
      {"Yes\r\n", true, 1},
      {"no\n", false, 1},
      {"No\n", false, 1},
      {"ye\ny\n", true, 2},
      {"yess\nno\n", false, 2},
      {"nope\nN\n", false, 2},
      {"\nY\n", true, 2},
      {"x\nn\n", false, 2},
      {" y\nn\n", false, 2},
      {"y \nn\n", false, 2},
      {"yeah\nnah\n\nx\nY\nn\n", true, 5},
      // A line over 255 characters is read in pieces, none of them an answer.
      {std::string(300, 'y') + "\nn\n", false, 3},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE("input '" + c.input.substr(0, 40) + "'");
    PromptRun run = promptWith(c.input);
    EXPECT_EQ(run.answer, c.answer ? Answer::yes : Answer::no);
    EXPECT_EQ(run.output, questions(c.questions));
  }
}

TEST(YesNoPrompt, EndOfInputAnswersNoWithoutLooping) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 1},
      {"yeah\nx\n\n", 4},
      {"maybe", 2},
  };
  for (const auto& [input, asked] : cases) {
    SCOPED_TRACE("input '" + input + "'");
    PromptRun run = promptWith(input);
    EXPECT_EQ(run.answer, Answer::endOfInput);
    EXPECT_EQ(run.output, questions(asked));
  }
}

}  // namespace
}  // namespace kavrex::tool

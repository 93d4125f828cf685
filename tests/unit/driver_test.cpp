// Choosing the command: which words let a command run, which end in the
// usage text, and that nothing is printed when a command is to run.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/captured_stream.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/temp_dir.hpp"
#include "tool/cli/driver.hpp"
#include "tool/run/exit_codes.hpp"

namespace kavrex::tool {
namespace {

struct ChoiceRun {
  CommandChoice choice;
  std::string out;
  std::string err;
};

ChoiceRun choose(const std::vector<std::string>& words) {
  test::CapturedStream out;
  test::CapturedStream err;
  ChoiceRun run;
  run.choice = chooseCommand(words, Console{out.file(), err.file(), nullptr});
  run.out = out.text();
  run.err = err.text();
  return run;
}

std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += "[" + word + "]";
  return line;
}

struct ChoiceCase {
  std::vector<std::string> words;
  bool runs;
};

TEST(CommandChoice, BranchConditions) {
  const std::vector<ChoiceCase> cases = {
      {{}, false},
      {{"view"}, true},
      {{"viewall", "2"}, true},
      {{"dump"}, true},
      {{"fdinst"}, true},
      {{"fdinst", "ignored.file"}, true},
      // fdinst refuses bu= itself, as V1 inst does (exit 1, not the usage).
      {{"fdinst", "bu=copy.bin"}, true},
      {{"fdinst", "bu="}, true},
      {{"inst"}, true},
      {{"inst", "bu=copy.bin", "buonly"}, true},
      {{"inst", "disk.img"}, false},
      {{"tofile"}, false},
      {{"tofile", "saved.bin"}, true},
      {{"tohdd"}, false},
      {{"quorvane2"}, true},
      {{"quorvane2", "ignored.file"}, true},
      {{"V1", "3", "systemID=06,07,0B"}, false},
      {{"inst", "a", "b"}, false},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(joined(c.words));
    ChoiceRun run = choose(c.words);
    EXPECT_EQ(run.choice.command != nullptr, c.runs);
    // Words that run nothing are a usage error; no words at all are not.
    EXPECT_EQ(run.choice.exitCode, c.runs || c.words.empty() ? kExitSuccess : kExitUsage);
    EXPECT_TRUE(run.choice.needsDrives);
    EXPECT_EQ(run.err, "");
    if (c.runs) {
      // Nothing is printed before a command runs.
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out.rfind(" " + test::kMenuBanner + "\n", 0), 0u);
      EXPECT_EQ(run.choice.settings.command, nullptr);
    }
  }
}

TEST(CommandChoice, SizeRunsWithoutDrives) {
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"size"}, {"inst", "size", "a", "b"}, {"view", "missing.img", "size"}}) {
    SCOPED_TRACE(joined(words));
    ChoiceRun run = choose(words);
    EXPECT_NE(run.choice.command, nullptr);
    EXPECT_FALSE(run.choice.needsDrives);
    EXPECT_EQ(run.out, "");
  }
}

TEST(CommandChoice, RefusedFileEndsTheRun) {
  test::TempDir dir;
  std::string missing = (dir / "missing.img").string();
  ChoiceRun run = choose({"view", missing});
  EXPECT_EQ(run.choice.command, nullptr);
  EXPECT_EQ(run.choice.exitCode, 1);
  EXPECT_EQ(run.out.rfind(" file '" + missing + "' cannot open error ", 0), 0u);
}

}  // namespace
}  // namespace kavrex::tool

// The command table: every keyword names its own row, and none is a word
// that another rule of the argument scan takes, so the scan may try the
// table before the drive digit and the option words.

#include "tool/cli/command_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tool/cli/keyword.hpp"

namespace kavrex::tool {
namespace {

std::vector<std::string_view> keywordsOf(const CommandRow& row) {
  std::vector<std::string_view> keywords{row.keyword};
  if (!row.fullKeyword.empty()) keywords.push_back(row.fullKeyword);
  return keywords;
}

TEST(CommandTable, EachKeywordNamesItsRowAndNoOtherRuleOfTheScan) {
  for (const CommandRow& row : commandTable()) {
    for (std::string_view keyword : keywordsOf(row)) {
      SCOPED_TRACE(std::string(keyword));
      EXPECT_EQ(commandOfWord(keyword), &row);
      EXPECT_NE(keyword.size(), 1u) << "a drive digit";
      for (std::string_view other : {"V1", "V2", "buonly"}) {
        EXPECT_FALSE(keywordMatches(keyword, other));
      }
      EXPECT_FALSE(keywordPrefixMatches(keyword, "systemID=", 9));
      EXPECT_FALSE(keywordPrefixMatches(keyword, "bu=", 3));
    }
  }
}

}  // namespace
}  // namespace kavrex::tool

// The argument scan: each word against the rules in their order, case folded
// by bit 20h, the prefix words, the stop at a second file word and "size".

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tool/cli/argument_scan.hpp"
#include "tool/cli/keyword.hpp"

namespace kavrex::tool {
namespace {

std::string describe(const RunSettings& s) {
  std::ostringstream text;
  text << "iplType=" << (s.iplType == IplType::v1 ? "V1" : "V2")
       << " command=" << (s.command != nullptr ? s.command->keyword : "none") << " viewAll=" << s.viewAll
       << " drive=" << std::hex << int{s.drive} << std::dec
       << " fileName=" << (s.fileName ? "'" + *s.fileName + "'" : "absent")
       << " buFileName=" << (s.buFileName ? "'" + *s.buFileName + "'" : "absent")
       << " buOnly=" << s.buOnly << " systemIdCount=" << s.systemIdCount << " systemIds=" << std::hex
       << int{s.systemIds[0]} << "," << int{s.systemIds[1]} << "," << int{s.systemIds[2]};
  return text.str();
}

struct ScanCase {
  std::vector<std::string> words;
  std::function<void(RunSettings&)> expect;  // changes from the defaults
  const CommandRow* atOnce = nullptr;  // the command that acts at once
};

void runCases(const std::vector<ScanCase>& cases) {
  for (const ScanCase& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += "[" + w + "]";
    SCOPED_TRACE("words " + line);
    RunSettings actual;
    const CommandRow* atOnce = scanArguments(c.words, actual);
    RunSettings expected;
    if (c.expect) c.expect(expected);
    EXPECT_EQ(describe(actual), describe(expected));
    EXPECT_EQ(atOnce, c.atOnce);
  }
}

TEST(KeywordComparison, FoldsBit20hOfBothCharacters) {
  EXPECT_TRUE(keywordMatches("VIEW", "view"));
  EXPECT_TRUE(keywordMatches("vIeW", "view"));
  EXPECT_TRUE(keywordMatches("v1", "V1"));
  // Folding is by the bit, not by letters: 11h with bit 20h set is "1".
  EXPECT_TRUE(keywordMatches("V\x11", "V1"));
  EXPECT_TRUE(keywordMatches("@", "`"));
  EXPECT_FALSE(keywordMatches("vie", "view"));
  EXPECT_FALSE(keywordMatches("views", "view"));
  EXPECT_FALSE(keywordMatches("", "view"));
  EXPECT_TRUE(keywordMatches("", ""));
}

TEST(KeywordComparison, PrefixNeedsTheWholeLength) {
  EXPECT_TRUE(keywordPrefixMatches("SYSTEMID=06", "systemID=", 9));
  EXPECT_TRUE(keywordPrefixMatches("bu=", "bu=", 3));
  EXPECT_FALSE(keywordPrefixMatches("bu", "bu=", 3));
  EXPECT_FALSE(keywordPrefixMatches("systemID", "systemID=", 9));
  EXPECT_FALSE(keywordPrefixMatches("bux", "bu=", 3));
}

TEST(ArgumentScan, CommandWordsAndIplType) {
  runCases({
      {{}, nullptr},
      {{"view"}, [](RunSettings& s) { s.command = commandNamed("view"); }},
      {{"VIEW"}, [](RunSettings& s) { s.command = commandNamed("view"); }},
      {{"View"}, [](RunSettings& s) { s.command = commandNamed("view"); }},
      {{"viewall"}, [](RunSettings& s) { s.command = commandNamed("view"); s.viewAll = true; }},
      // viewAll is never cleared by a later "view".
      {{"viewall", "view"}, [](RunSettings& s) { s.command = commandNamed("view"); s.viewAll = true; }},
      {{"viewall", "dump"}, [](RunSettings& s) { s.command = commandNamed("dump"); s.viewAll = true; }},
      {{"dump"}, [](RunSettings& s) { s.command = commandNamed("dump"); }},
      {{"fdinst"}, [](RunSettings& s) { s.command = commandNamed("fdinst"); }},
      {{"inst"}, [](RunSettings& s) { s.command = commandNamed("inst"); }},
      {{"INST"}, [](RunSettings& s) { s.command = commandNamed("inst"); }},
      {{"quorvane2"}, [](RunSettings& s) { s.command = commandNamed("quorvane2"); }},
      {{"tofile"}, [](RunSettings& s) { s.command = commandNamed("tofile"); }},
      {{"ToHdd"}, [](RunSettings& s) { s.command = commandNamed("tohdd"); }},
      {{"buonly"}, [](RunSettings& s) { s.buOnly = true; }},
      // A later command word replaces an earlier one.
      {{"view", "inst"}, [](RunSettings& s) { s.command = commandNamed("inst"); }},
      {{"v1"}, [](RunSettings& s) { s.iplType = IplType::v1; }},
      {{"V1", "v2"}, nullptr},
      {{"V2", "V1", "fdinst"},
       [](RunSettings& s) { s.iplType = IplType::v1; s.command = commandNamed("fdinst"); }},
      // Near-keywords are file words.
      {{"vie"}, [](RunSettings& s) { s.fileName = "vie"; }},
      {{"instx"}, [](RunSettings& s) { s.fileName = "instx"; }},
      {{"V3"}, [](RunSettings& s) { s.fileName = "V3"; }},
  });
}

TEST(ArgumentScan, DriveDigits) {
  runCases({
      {{"1"}, nullptr},
      {{"2"}, [](RunSettings& s) { s.drive = 0x81; }},
      {{"8"}, [](RunSettings& s) { s.drive = 0x87; }},
      {{"3", "5"}, [](RunSettings& s) { s.drive = 0x84; }},
      // 9, 0 and 10 are no drive words: the first becomes the file argument.
      {{"9"}, [](RunSettings& s) { s.fileName = "9"; }},
      {{"0"}, [](RunSettings& s) { s.fileName = "0"; }},
      {{"10"}, [](RunSettings& s) { s.fileName = "10"; }},
      {{"view", "9", "0", "10"}, [](RunSettings& s) { s.fileName = "9"; }},
      // A drive digit after the file argument is still a drive word.
      {{"a", "4"}, [](RunSettings& s) { s.fileName = "a"; s.drive = 0x83; }},
  });
}

TEST(ArgumentScan, SecondFileWordStopsTheScan) {
  runCases({
      {{"view", "a"}, [](RunSettings& s) { s.command = commandNamed("view"); s.fileName = "a"; }},
      {{"view", "a", "b"}, [](RunSettings& s) { s.fileName = "a"; }},
      // Words after the stop are not looked at, not even "size".
      {{"view", "a", "b", "dump", "3", "buonly"}, [](RunSettings& s) { s.fileName = "a"; }},
      {{"a", "b", "size"}, [](RunSettings& s) { s.fileName = "a"; }},
      {{"V1", "a", "b", "V2"},
       [](RunSettings& s) { s.iplType = IplType::v1; s.fileName = "a"; }},
  });
}

TEST(ArgumentScan, SizeActsAtOnce) {
  runCases({
      {{"size"}, nullptr, commandNamed("size")},
      {{"SIZE"}, nullptr, commandNamed("size")},
      {{"view", "size"}, [](RunSettings& s) { s.command = commandNamed("view"); },
       commandNamed("size")},
      // Later words are not looked at.
      {{"size", "inst", "3"}, nullptr, commandNamed("size")},
      {{"a", "size", "b"}, [](RunSettings& s) { s.fileName = "a"; }, commandNamed("size")},
  });
}

TEST(ArgumentScan, SystemIdWord) {
  auto ids = [](std::int16_t count, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    return [=](RunSettings& s) {
      s.systemIdCount = count;
      s.systemIds = {a, b, c};
    };
  };
  runCases({
      {{"systemID=06,07,0B"}, ids(3, 0x06, 0x07, 0x0B)},
      {{"SYSTEMID=06,07,0b"}, ids(3, 0x06, 0x07, 0x0B)},
      {{"systemID="}, ids(-1, 0, 0, 0)},
      {{"systemID=16"}, ids(1, 0x16, 0, 0)},
      {{"systemID=123"}, ids(1, 0x23, 0, 0)},
      {{"systemID=16,17"}, ids(2, 0x16, 0x17, 0)},
      {{"systemID=zz"}, ids(0, 0, 0, 0)},
      {{"systemID=,07"}, ids(0, 0, 0, 0)},
      {{"systemID=16,zz,17"}, ids(1, 0x16, 0, 0)},
      {{"systemID=16;17"}, ids(1, 0x16, 0, 0)},
      {{"systemID=16,"}, ids(1, 0x16, 0, 0)},
      {{"systemID=1,2,3,4"}, ids(3, 1, 2, 3)},
      {{"systemID=0x1f,+0A,-1"}, ids(3, 0x1F, 0x0A, 0xFF)},
      {{"systemID= 6, 7"}, ids(2, 6, 7, 0)},
      // The value wraps: the low byte is always that of the last two digits.
      {{"systemID=123456789ab"}, ids(1, 0xAB, 0, 0)},
      // A later word replaces the earlier value.
      {{"systemID=1,2,3", "systemID="}, ids(-1, 0, 0, 0)},
      {{"systemID=1,2,3", "systemID=9"}, ids(1, 9, 0, 0)},
      // Without the "=" it is no keyword.
      {{"systemID"}, [](RunSettings& s) { s.fileName = "systemID"; }},
  });
}

TEST(ArgumentScan, BuWord) {
  runCases({
      {{"bu=save.bin"}, [](RunSettings& s) { s.buFileName = "save.bin"; }},
      {{"BU=Save.Bin"}, [](RunSettings& s) { s.buFileName = "Save.Bin"; }},
      // An empty name is a name: the word was given.
      {{"bu="}, [](RunSettings& s) { s.buFileName = ""; }},
      {{"bu=a", "bu=b"}, [](RunSettings& s) { s.buFileName = "b"; }},
      {{"bu=bu=x"}, [](RunSettings& s) { s.buFileName = "bu=x"; }},
      {{"bu"}, [](RunSettings& s) { s.fileName = "bu"; }},
      {{"inst", "bu=old.bin", "buonly"}, [](RunSettings& s) {
         s.command = commandNamed("inst");
         s.buFileName = "old.bin";
         s.buOnly = true;
       }},
  });
}

}  // namespace
}  // namespace kavrex::tool

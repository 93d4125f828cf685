// The V2 console and text routines, each called in the segment loaded as
// the tool loads it, through the near-call harness of IplTestMachine: what
// they print and where, the BIOS calls they make, and that they keep every
// register they do not return.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bios_console_calls.hpp"
#include "common/v2_layout.hpp"
#include "platform/pc/pc.hpp"
#include "tests/boot/ipl_test_machine.hpp"

namespace kavrex::test {
namespace {

using platform::BiosCall;
using platform::highByte;
using platform::lowByte;
using platform::Registers;
using platform::RunResult;

// Inside the zero area behind the entry table, which no routine uses.
constexpr std::uint16_t kTextArea = 0x0400;

// Base of all the tests here. GoogleTest builds a new object for each test, so a test starts with
// its own machine, while the cases looped over inside one test share its screen, memory and call
// log.
class V2Text : public ::testing::Test {
 protected:
  platform::Pc& pc() { return machine_.pc(); }

  // The text ends with a zero byte, so a shorter text can replace a longer one without clearing
  // the rest of the area. Tests pass kTextArea in SI to the routine that prints it.
  void putText(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    pc().write(kIplSeg, kTextArea, bytes);
  }

  // Fills rows 0 to 23 only, because teletype output in the last cell of a 25-row screen would
  // scroll it. The cursor is left behind the filled cells, so a test that prints at a given place
  // sets it afterwards.
  void fillScreen(char c) {
    pc().video().setCursor(0, 0);
    for (int i = 0; i < 80 * 24; ++i) pc().video().teletype(static_cast<std::uint8_t>(c));
  }

  IplTestMachine machine_{{}};
};

// One call and its exact output, padding included. All three register values are loaded for every
// routine, so those it does not use stay 0.
struct PrintCase {
  const char* routine;
  std::uint16_t ax;
  std::uint16_t dx;  // high word of putMegabytes
  std::uint8_t cl;   // putSpaces
  std::string printed;
};

// putMegabytes divides the sector count DX:AX by 2048 and keeps 16 bits of the quotient: 07FFF800h
// gives 65535, and one megabyte more gives 65536, which prints as 0. The hex routines must ignore
// higher bits: putHexDigit prints A for 1Ah, putHexByte 9A for 709Ah.
TEST_F(V2Text, NumbersPrintAsTheirRulesSay) {
  const std::vector<PrintCase> cases = {
      {"putDecimal5", 0, 0, 0, "    0"},
      {"putDecimal5", 65535, 0, 0, "65535"},
      {"putDecimal5", 100, 0, 0, "  100"},
      {"putDecimal5", 10000, 0, 0, "10000"},
      {"putDecimal5", 7, 0, 0, "    7"},
      {"putDecimal", 1023, 0, 0, "1023"},
      {"putDecimal", 0, 0, 0, "0"},
      {"putDecimal", 1000, 0, 0, "1000"},
      {"putDecimal", 65535, 0, 0, "65535"},
      {"putDecimal", 10, 0, 0, "10"},
      {"putHexDigit", 0x001A, 0, 0, "A"},
      {"putHexDigit", 0x0009, 0, 0, "9"},
      {"putHexDigit", 0x00F0, 0, 0, "0"},
      {"putHexByte", 0x000B, 0, 0, "0B"},
      {"putHexByte", 0x00F0, 0, 0, "F0"},
      {"putHexByte", 0x709A, 0, 0, "9A"},
      {"putHexByte", 0x00FF, 0, 0, "FF"},
      {"putMegabytes", 2047, 0, 0, "    0"},
      {"putMegabytes", 2048, 0, 0, "    1"},
      {"putMegabytes", 0x0000, 0x0800, 0, "    0"},   // 08000000h sectors: 65,536 MB
      {"putMegabytes", 0xF800, 0x07FF, 0, "65535"},   // 07FFF800h
      {"putMegabytes", 0x0000, 0x0001, 0, "   32"},   // 65,536 sectors
      {"putSpaces", 0, 0, 3, "   "},
      {"putSpaces", 0, 0, 1, " "},
      {"putChar", 'Z', 0, 0, "Z"},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(std::string(c.routine) + " of " + std::to_string(c.dx) + ":" + std::to_string(c.ax) + " cl " +
                 std::to_string(c.cl));
    // Spaces are part of the expected output, so the background must be another character to tell
    // a printed space from an untouched cell.
    fillScreen('#');
    pc().video().setCursor(3, 10);
    Registers in = patternedRegisters();
    in.ax = c.ax;
    in.dx = c.dx;
    // CH is deliberately not zero: a putSpaces that counted with all of CX would print 49,411
    // spaces instead of 3.
    in.cx = static_cast<std::uint16_t>(0xC100 | c.cl);
    machine_.callRoutine(c.routine, in);
    // Reads one cell more than was printed; the # still standing there proves that nothing
    // followed the text.
    EXPECT_EQ(pc().video().row(3).substr(10, c.printed.size() + 1), c.printed + "#");
    EXPECT_EQ(pc().video().cursorRow(), 3);
    EXPECT_EQ(pc().video().cursorColumn(), 10 + c.printed.size());
  }
}

// 255 spaces are three full rows of 80 and 15 cells of row 3, so column 15 of that row is the
// first to keep its #.
TEST_F(V2Text, PutSpacesOfTheLargestCountWrapsOverRows) {
  fillScreen('#');
  pc().video().setCursor(0, 0);
  Registers in = patternedRegisters();
  in.cx = 0x00FF;
  machine_.callRoutine("putSpaces", in);
  EXPECT_EQ(pc().video().row(0), std::string(80, ' '));
  EXPECT_EQ(pc().video().row(3).substr(0, 16), std::string(15, ' ') + "#");
  EXPECT_EQ(pc().video().cursorRow(), 3);
  EXPECT_EQ(pc().video().cursorColumn(), 15);
}

TEST_F(V2Text, StatusMessagesGoToRow17Column4AndOverwrite) {
  // A position far from row 17 shows that the routine sets the cursor itself.
  pc().video().setCursor(5, 5);
  putText("option save ...");
  Registers in = patternedRegisters();
  in.si = kTextArea;
  machine_.callRoutine("statusMessage", in);
  EXPECT_EQ(pc().video().row(17).substr(0, 20), "    option save ... ");

  putText("option save error");
  machine_.callRoutine("statusMessage", in);
  EXPECT_EQ(pc().video().row(17), "    option save error" + std::string(59, ' '));
  EXPECT_EQ(pc().video().cursorRow(), 17);
  EXPECT_EQ(pc().video().cursorColumn(), 21);

  // A shorter text leaves the tail of the longer one.
  putText("boot ...");
  // The 8 new characters cover columns 4 to 11, so "ave error" remains from column 12 on.
  machine_.callRoutine("statusMessage", in);
  EXPECT_EQ(pc().video().row(17).substr(0, 21), "    boot ...ave error");
}

// Columns 4 to 63 are blanked, which leaves 4 cells on the left and 16 on the right, and the
// cursor in column 64.
TEST_F(V2Text, ClearStatusLineBlanksSixtyColumnsAndStaysBehindThem) {
  fillScreen('x');
  machine_.callRoutine("clearStatusLine", patternedRegisters());
  EXPECT_EQ(pc().video().row(17), "xxxx" + std::string(60, ' ') + std::string(16, 'x'));
  EXPECT_EQ(pc().video().row(16), std::string(80, 'x'));
  EXPECT_EQ(pc().video().row(18), std::string(80, 'x'));
  EXPECT_EQ(pc().video().cursorRow(), 17);
  EXPECT_EQ(pc().video().cursorColumn(), 64);
}

// The backspace only moves the cursor back onto the d, which X then overwrites, so the second row
// reads cX and the cursor ends in column 2.
TEST_F(V2Text, PutStringActsOnControlCharacters) {
  putText("ab\r\ncd\bX");
  Registers in = patternedRegisters();
  in.si = kTextArea;
  pc().video().setCursor(0, 0);
  machine_.callRoutine(v2::putString, in);
  EXPECT_EQ(pc().video().text(), "ab\ncX");
  EXPECT_EQ(pc().video().cursorColumn(), 2);
}

TEST_F(V2Text, ConsoleWrappersPassTheirBiosValues) {
  Registers in = patternedRegisters();
  in.dx = 0x0C22;  // row 12, column 34
  machine_.callRoutine("setCursor", in);
  EXPECT_EQ(pc().video().cursorRow(), 12);
  EXPECT_EQ(pc().video().cursorColumn(), 34);
  EXPECT_EQ(highByte(pc().calls().of(kVideoInterrupt, kVideoSetCursor).back().in.bx), 0) << "page 0";

  machine_.callRoutine("hideCursor", patternedRegisters());
  // Bit 5 of the start line byte, 21h here, is what turns the cursor off.
  EXPECT_EQ(pc().video().cursorShape(), 0x2100);
  EXPECT_FALSE(pc().video().cursorVisible());
  machine_.callRoutine("showCursor", patternedRegisters());
  EXPECT_EQ(pc().video().cursorShape(), 0x0607);

  fillScreen('#');
  // Empties the log so that entries 0 and 1 below are the calls of clearScreen alone.
  pc().clearCalls();
  machine_.callRoutine("clearScreen", patternedRegisters());
  EXPECT_EQ(pc().video().text(), "");
  EXPECT_EQ(pc().video().cursorRow(), 0);
  EXPECT_EQ(pc().video().cursorColumn(), 0);
  // Must stop the test on failure, since the next lines index both entries.
  ASSERT_EQ(pc().calls().size(), 2u);
  EXPECT_EQ(pc().calls().all()[0].function(), 0x0F);
  EXPECT_EQ(pc().calls().all()[1].function(), 0x00);
  // Setting a video mode clears the screen; using the mode just read keeps the current one.
  EXPECT_EQ(lowByte(pc().calls().all()[1].in.ax), lowByte(pc().calls().all()[0].out.ax)) << "the mode 0Fh gave";
}

// The BIOS takes the wait in CX:DX as microseconds, so CX = 16 is 16 * 65,536 = 1,048,576, about a
// second. The product is cut to eight bits: 16 * 16 = 256 becomes no wait, and 17 waits as long as
// 1.
TEST_F(V2Text, WaitSecondsPassesNTimes16InEightBits) {
  struct WaitCase {
    std::uint8_t n;
    std::uint16_t cx;
    std::uint32_t microseconds;
  };
  const std::vector<WaitCase> cases = {
      {1, 0x0010, 1'048'576}, {2, 0x0020, 2'097'152}, {3, 0x0030, 3'145'728}, {16, 0x0000, 0}, {17, 0x0010, 1'048'576}};
  for (const WaitCase& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c.n));
    pc().clearCalls();
    const std::size_t before = pc().wait().waits_us().size();
    Registers in = patternedRegisters();
    // AH holds a stray value, as the count is taken from AL alone.
    in.ax = static_cast<std::uint16_t>(0xA100 | c.n);
    machine_.callRoutine("waitSeconds", in);
    ASSERT_EQ(pc().calls().count(kSystemInterrupt, kSystemWait), 1u);
    const BiosCall wait = pc().calls().of(kSystemInterrupt, kSystemWait).front();
    EXPECT_EQ(wait.in.cx, c.cx);
    EXPECT_EQ(wait.in.dx, 0);
    ASSERT_EQ(pc().wait().waits_us().size(), before + 1);
    EXPECT_EQ(pc().wait().waits_us().back(), c.microseconds);
  }
}

TEST_F(V2Text, LookupHidePairFindsTheFirstPairHoldingTheId) {
  // Pair 6 also holds 16h, which pair 1 already pairs with 06h.
  machine_.setByte(v2::HidePairTable + 10, 0x16);
  machine_.setByte(v2::HidePairTable + 11, 0x26);
  struct PairCase {
    std::uint8_t id;
    std::uint16_t ax;  // AH hidden, AL visible
  };
  // An ID finds its pair from either side, 06h and 16h both giving 1606h. 26h is reached only
  // through the changed pair. An ID in no pair comes back in both halves, as 83h does.
  const std::vector<PairCase> cases = {
      {0x06, 0x1606}, {0x16, 0x1606}, {0x07, 0x1707}, {0x1C, 0x1C0C}, {0x0B, 0x1B0B},
      {0x26, 0x2616}, {0x00, 0x0000}, {0x83, 0x8383}, {0x05, 0x0505},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE("ID " + std::to_string(c.id));
    Registers in = patternedRegisters();
    in.ax = static_cast<std::uint16_t>(0x5500 | c.id);
    // AX is named as the returned register, so it may differ from its input value.
    const RunResult result = machine_.callRoutine("lookupHidePair", in, {"ax"});
    EXPECT_EQ(result.registers.ax, c.ax);
  }
}

}  // namespace
}  // namespace kavrex::test

// The V2 console and text routines, each called in a copy of the segment
// through a two-instruction harness (a near call to the routine, then a far
// return): what they print and where, the BIOS calls they make, and that
// they keep every register they do not return.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/v2_layout.hpp"
#include "ipl2/ipl2_image.hpp"
#include "platform/bios_disk.hpp"
#include "platform/drive_map.hpp"
#include "platform/pc.hpp"
#include "tests/boot/v2_symbol_map.hpp"

namespace kavrex::platform {
namespace {

constexpr std::uint16_t kV2TestSegment = 0x1000;
// Inside the zero area behind the entry table, which no routine uses.
constexpr std::uint16_t kHarness = 0x0500;
constexpr std::uint16_t kTextArea = 0x0400;

class V2Text : public ::testing::Test {
 protected:
  V2Text() : drives_(DriveConfig{}, stderr), disk_(drives_), pc_(disk_) {
    pc_.write(kV2TestSegment, 0, images::ipl2Segment);
  }

  // Distinct values in every register the routines may touch.
  static Registers patterned() {
    Registers in;
    in.ax = 0xA1A2;
    in.bx = 0xB1B2;
    in.cx = 0xC1C2;
    in.dx = 0xD1D2;
    in.si = 0x5152;
    in.di = 0xD7D8;
    in.bp = 0xBEBF;
    in.ds = kV2TestSegment;
    in.es = kV2TestSegment;
    return in;
  }

  // Calls the routine at `offset` of the segment; AX may be returned.
  RunResult call(std::uint16_t offset, Registers in, bool returnsAx = false) {
    const std::uint16_t rel = static_cast<std::uint16_t>(offset - (kHarness + 3));
    const std::vector<std::uint8_t> harness = {0xE8, lowByte(rel), highByte(rel), 0xCB};  // call near; retf
    pc_.write(kV2TestSegment, kHarness, harness);
    const RunResult result = pc_.farCall(kV2TestSegment, kHarness, in);
    EXPECT_EQ(result.reason, StopReason::returned) << result.error;
    Registers kept = result.registers;
    if (returnsAx) kept.ax = in.ax;
    EXPECT_EQ(kept.ax, in.ax);
    EXPECT_EQ(kept.bx, in.bx);
    EXPECT_EQ(kept.cx, in.cx);
    EXPECT_EQ(kept.dx, in.dx);
    EXPECT_EQ(kept.si, in.si);
    EXPECT_EQ(kept.di, in.di);
    EXPECT_EQ(kept.bp, in.bp);
    EXPECT_EQ(kept.ds, in.ds);
    EXPECT_EQ(kept.es, in.es);
    return result;
  }

  RunResult call(const std::string& routine, Registers in, bool returnsAx = false) {
    return call(test::v2Symbol(routine), in, returnsAx);
  }

  void putText(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    pc_.write(kV2TestSegment, kTextArea, bytes);
  }

  void fillScreen(char c) {
    pc_.video().setCursor(0, 0);
    for (int i = 0; i < 80 * 24; ++i) pc_.video().teletype(static_cast<std::uint8_t>(c));
  }

  DriveMap drives_;
  BiosDisk disk_;
  Pc pc_;
};

struct PrintCase {
  const char* routine;
  std::uint16_t ax;
  std::uint16_t dx;  // high word of putMegabytes
  std::uint8_t cl;   // putSpaces
  std::string printed;
};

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
    fillScreen('#');
    pc_.video().setCursor(3, 10);
    Registers in = patterned();
    in.ax = c.ax;
    in.dx = c.dx;
    in.cx = static_cast<std::uint16_t>(0xC100 | c.cl);
    call(c.routine, in);
    EXPECT_EQ(pc_.video().row(3).substr(10, c.printed.size() + 1), c.printed + "#");
    EXPECT_EQ(pc_.video().cursorRow(), 3);
    EXPECT_EQ(pc_.video().cursorColumn(), 10 + c.printed.size());
  }
}

TEST_F(V2Text, PutSpacesOfTheLargestCountWrapsOverRows) {
  fillScreen('#');
  pc_.video().setCursor(0, 0);
  Registers in = patterned();
  in.cx = 0x00FF;
  call("putSpaces", in);
  EXPECT_EQ(pc_.video().row(0), std::string(80, ' '));
  EXPECT_EQ(pc_.video().row(3).substr(0, 16), std::string(15, ' ') + "#");
  EXPECT_EQ(pc_.video().cursorRow(), 3);
  EXPECT_EQ(pc_.video().cursorColumn(), 15);
}

TEST_F(V2Text, StatusMessagesGoToRow17Column4AndOverwrite) {
  pc_.video().setCursor(5, 5);
  putText("option save ...");
  Registers in = patterned();
  in.si = kTextArea;
  call("statusMessage", in);
  EXPECT_EQ(pc_.video().row(17).substr(0, 20), "    option save ... ");

  putText("option save error");
  call("statusMessage", in);
  EXPECT_EQ(pc_.video().row(17), "    option save error" + std::string(59, ' '));
  EXPECT_EQ(pc_.video().cursorRow(), 17);
  EXPECT_EQ(pc_.video().cursorColumn(), 21);

  // A shorter text leaves the tail of the longer one.
  putText("boot ...");
  call("statusMessage", in);
  EXPECT_EQ(pc_.video().row(17).substr(0, 21), "    boot ...ave error");
}

TEST_F(V2Text, ClearStatusLineBlanksSixtyColumnsAndStaysBehindThem) {
  fillScreen('x');
  call("clearStatusLine", patterned());
  EXPECT_EQ(pc_.video().row(17), "xxxx" + std::string(60, ' ') + std::string(16, 'x'));
  EXPECT_EQ(pc_.video().row(16), std::string(80, 'x'));
  EXPECT_EQ(pc_.video().row(18), std::string(80, 'x'));
  EXPECT_EQ(pc_.video().cursorRow(), 17);
  EXPECT_EQ(pc_.video().cursorColumn(), 64);
}

TEST_F(V2Text, PutStringActsOnControlCharacters) {
  putText("ab\r\ncd\bX");
  Registers in = patterned();
  in.si = kTextArea;
  pc_.video().setCursor(0, 0);
  call(v2::putString, in);
  EXPECT_EQ(pc_.video().text(), "ab\ncX");
  EXPECT_EQ(pc_.video().cursorColumn(), 2);
}

TEST_F(V2Text, ConsoleWrappersPassTheirBiosValues) {
  Registers in = patterned();
  in.dx = 0x0C22;  // row 12, column 34
  call("setCursor", in);
  EXPECT_EQ(pc_.video().cursorRow(), 12);
  EXPECT_EQ(pc_.video().cursorColumn(), 34);
  EXPECT_EQ(highByte(pc_.calls().of(0x10, 0x02).back().in.bx), 0) << "page 0";

  call("hideCursor", patterned());
  EXPECT_EQ(pc_.video().cursorShape(), 0x2100);
  EXPECT_FALSE(pc_.video().cursorVisible());
  call("showCursor", patterned());
  EXPECT_EQ(pc_.video().cursorShape(), 0x0607);

  fillScreen('#');
  pc_.clearCalls();
  call("clearScreen", patterned());
  EXPECT_EQ(pc_.video().text(), "");
  EXPECT_EQ(pc_.video().cursorRow(), 0);
  EXPECT_EQ(pc_.video().cursorColumn(), 0);
  ASSERT_EQ(pc_.calls().size(), 2u);
  EXPECT_EQ(pc_.calls().all()[0].function(), 0x0F);
  EXPECT_EQ(pc_.calls().all()[1].function(), 0x00);
  EXPECT_EQ(lowByte(pc_.calls().all()[1].in.ax), lowByte(pc_.calls().all()[0].out.ax)) << "the mode 0Fh gave";
}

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
    pc_.clearCalls();
    const std::size_t before = pc_.wait().waits_us().size();
    Registers in = patterned();
    in.ax = static_cast<std::uint16_t>(0xA100 | c.n);
    call("waitSeconds", in);
    ASSERT_EQ(pc_.calls().count(0x15, 0x86), 1u);
    const BiosCall wait = pc_.calls().of(0x15, 0x86).front();
    EXPECT_EQ(wait.in.cx, c.cx);
    EXPECT_EQ(wait.in.dx, 0);
    ASSERT_EQ(pc_.wait().waits_us().size(), before + 1);
    EXPECT_EQ(pc_.wait().waits_us().back(), c.microseconds);
  }
}

TEST_F(V2Text, LookupHidePairFindsTheFirstPairHoldingTheId) {
  // Pair 6 also holds 16h, which pair 1 already pairs with 06h.
  pc_.write8(kV2TestSegment, v2::HidePairTable + 10, 0x16);
  pc_.write8(kV2TestSegment, v2::HidePairTable + 11, 0x26);
  struct PairCase {
    std::uint8_t id;
    std::uint16_t ax;  // AH hidden, AL visible
  };
  const std::vector<PairCase> cases = {
      {0x06, 0x1606}, {0x16, 0x1606}, {0x07, 0x1707}, {0x1C, 0x1C0C}, {0x0B, 0x1B0B},
      {0x26, 0x2616}, {0x00, 0x0000}, {0x83, 0x8383}, {0x05, 0x0505},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE("ID " + std::to_string(c.id));
    Registers in = patterned();
    in.ax = static_cast<std::uint16_t>(0x5500 | c.id);
    const RunResult result = call("lookupHidePair", in, true);
    EXPECT_EQ(result.registers.ax, c.ax);
  }
}

}  // namespace
}  // namespace kavrex::platform

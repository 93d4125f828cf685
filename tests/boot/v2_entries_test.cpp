// The segment entries of the V2 block that are complete: the two segment
// queries, called far in the segment loaded as the tool loads it.

#include <gtest/gtest.h>

#include "common/v2_layout.hpp"
#include "tests/boot/ipl_test_machine.hpp"

namespace kavrex::test {
namespace {

TEST(V2Entries, SegmentQueriesAnswerTheBlocksAndTheCallersSegment) {
  IplTestMachine machine({});
  platform::Registers in;
  in.ax = 0x1234;
  in.bx = 0x2222;
  in.si = 0x3333;
  in.ds = 0x4567;
  in.es = 0x5678;
  EXPECT_EQ(machine.callEntry(v2::getCodeSegment, in, {"ax"}).registers.ax, kIplSeg);
  EXPECT_EQ(machine.callEntry(v2::getDataSegment, in, {"ax"}).registers.ax, 0x4567);
}

}  // namespace
}  // namespace kavrex::test

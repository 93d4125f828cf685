// The segment entries of the V2 block that are complete: the two segment
// queries, called far in a copy of the segment loaded as the tool loads it.

#include <gtest/gtest.h>

#include <cstdio>

#include "common/v2_layout.hpp"
#include "ipl2/ipl2_image.hpp"
#include "platform/bios_disk.hpp"
#include "platform/drive_map.hpp"
#include "platform/pc.hpp"

namespace kavrex::platform {
namespace {

constexpr std::uint16_t kV2TestSegment = 0x1000;

class V2Entries : public ::testing::Test {
 protected:
  V2Entries() : drives_(DriveConfig{}, stderr), disk_(drives_), pc_(disk_) {
    pc_.write(kV2TestSegment, 0, images::ipl2Segment);
  }

  RunResult call(std::uint16_t entry, Registers in) {
    const RunResult result = pc_.farCall(kV2TestSegment, entry, in);
    EXPECT_EQ(result.reason, StopReason::returned) << result.error;
    Registers kept = result.registers;
    kept.ax = in.ax;
    EXPECT_EQ(kept.bx, in.bx);
    EXPECT_EQ(kept.cx, in.cx);
    EXPECT_EQ(kept.dx, in.dx);
    EXPECT_EQ(kept.si, in.si);
    EXPECT_EQ(kept.di, in.di);
    EXPECT_EQ(kept.ds, in.ds);
    EXPECT_EQ(kept.es, in.es);
    return result;
  }

  DriveMap drives_;
  BiosDisk disk_;
  Pc pc_;
};

TEST_F(V2Entries, SegmentQueriesAnswerTheBlocksAndTheCallersSegment) {
  Registers in;
  in.ax = 0x1234;
  in.bx = 0x2222;
  in.si = 0x3333;
  in.ds = 0x4567;
  in.es = 0x5678;
  EXPECT_EQ(call(v2::getCodeSegment, in).registers.ax, kV2TestSegment);
  EXPECT_EQ(call(v2::getDataSegment, in).registers.ax, 0x4567);
}

}  // namespace
}  // namespace kavrex::platform

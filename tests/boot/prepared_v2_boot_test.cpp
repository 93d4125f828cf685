// The V2 image as the tool prepares it boots: PrepareV2Image over a disk's
// MBR, the fourteen sectors written by the sector layer, then a power-on of
// that disk in the PC. The MBR stage takes the prepared sectors only if the
// checksum the block stamped matches, so a good preparation enters the menu
// (which waits for a key) and a damaged one falls back to the active
// partition.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "common/bytes.hpp"
#include "common/option_sector.hpp"
#include "common/v2_layout.hpp"
#include "platform/pc/pc.hpp"
#include "tests/boot/image_pc.hpp"
#include "tests/support/captured_stream.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"
#include "tool/disk/mbr_area.hpp"
#include "tool/ipl/ipl_images.hpp"
#include "tool/run/context.hpp"

namespace kavrex::test {
namespace {

using platform::StopReason;

constexpr std::uint64_t kDiskSectors = 16 * 63 * 20;
constexpr std::uint32_t kPartitionLba = 63;

// A disk with one active partition that a fallback would boot.
DiskImage diskWithActivePartition(const TempDir& dir) {
  DiskImage disk(dir / "hdd.img", kDiskSectors);
  disk.setPrimary(0, PrimarySpec{.type = 0x06, .startLba = kPartitionLba, .sizeSectors = 4000, .active = true});
  disk.placeBootSector(kPartitionLba, fixturePbr());
  return disk;
}

// Runs the tool's preparation for HDD#1 over its MBR and writes the result
// with the sector layer; `damage` may change the buffer before the write.
void installPrepared(const DiskImage& disk, void (*damage)(tool::SectorBuffer&)) {
  ImagePc machine({&disk});
  CapturedStream out;
  tool::Context ctx(machine.disk, tool::Console{out.file(), stderr, stdin});
  ASSERT_EQ(tool::readMbrArea(ctx, 0x80), 0);
  const tool::PreparedImage image = tool::PrepareV2Image(ctx, 0x80);
  ASSERT_EQ(image.result, 0);
  ASSERT_EQ(image.sectors, 14);
  damage(ctx.buffer);
  ASSERT_EQ(tool::writeMbrArea(ctx, 0x80, image.sectors), 0);
  EXPECT_EQ(out.text(), " HDD#1 write Ok. \n");
}

TEST(PreparedV2Boot, ThePreparedSectorsPassTheStageAndReachTheMenu) {
  TempDir dir;
  DiskImage disk = diskWithActivePartition(dir);
  installPrepared(disk, [](tool::SectorBuffer&) {});

  ImagePc machine({&disk});
  platform::Pc& pc = machine.pc;
  const platform::RunResult result = pc.powerOn(0x80);
  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_FALSE(pc.handOffRegisters().has_value()) << "the stage fell back to the active partition";
}

TEST(PreparedV2Boot, AByteChangedAfterThePreparationFallsBack) {
  TempDir dir;
  DiskImage disk = diskWithActivePartition(dir);
  // One code byte of sector 5, inside the checksummed range. The stage's
  // sum misses some changes (a flip can leave it equal, depending on the
  // bytes behind it): the first flip from byte 40h of that sector on that
  // shows is kept.
  installPrepared(disk, [](tool::SectorBuffer& buffer) {
    const auto range = std::span(buffer.bytes).subspan(v2::ChecksumStart - v2::MbrSector, v2::kChecksumRangeBytes);
    const std::uint16_t prepared = load16(buffer.bytes, v2::iplChecksum - v2::MbrSector);
    for (std::size_t at = 4 * kSectorBytes + 0x40; at < v2::kExtraSectors * kSectorBytes; ++at) {
      buffer.bytes[at] ^= 0xFF;
      if (iplChecksumOf(range) != prepared) break;
      buffer.bytes[at] ^= 0xFF;
    }
    EXPECT_NE(iplChecksumOf(range), prepared);
  });

  ImagePc machine({&disk});
  platform::Pc& pc = machine.pc;
  const platform::RunResult result = pc.powerOn(0x80);
  EXPECT_EQ(result.reason, StopReason::handOff) << result.error;
  ASSERT_TRUE(pc.handOffRegisters().has_value());
  EXPECT_EQ(pc.handOffRegisters()->dx & 0xFF, 0x80);
}

}  // namespace
}  // namespace kavrex::test

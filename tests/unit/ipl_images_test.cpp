// The carried IPL images as the installer sees them: their descriptors, the
// V1 and V2 preparations into the sector buffer, the refusal of blocks that
// do not fit, and the size listing.

#include "tool/ipl/ipl_images.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/option_sector.hpp"
#include "common/sector_record.hpp"
#include "common/v2_layout.hpp"
#include "ipl1/ipl1_image.hpp"
#include "ipl2/ipl2_image.hpp"
#include "platform/drives/drive_map.hpp"
#include "tests/support/captured_stream.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"
#include "tool/commands/size.hpp"
#include "tool/disk/mbr_area.hpp"
#include "tool/ipl/ipl_segment.hpp"

namespace kavrex::test {
namespace {

using tool::V1Image;
using tool::V2ImageLayout;

constexpr std::size_t kBufferBytes = tool::kSectorBufferSectors * kSectorBytes;
constexpr std::size_t kMbrCodeBytes = v2::MbrStageEnd - v2::MbrSector;  // 404

// A sector buffer whose every byte says where it is, so a copy that lands
// one byte off, or a byte that should have stayed, shows.
void fillWithPattern(tool::SectorBuffer& buffer) {
  for (std::size_t i = 0; i < buffer.bytes.size(); ++i) {
    buffer.bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
  }
}

std::vector<std::uint8_t> bytesOf(std::span<const std::uint8_t> bytes, std::size_t from,
                                  std::size_t to) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
          bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

std::vector<std::uint8_t> carriedSegment(std::size_t from, std::size_t to) {
  return bytesOf(images::ipl2Segment, from, to);
}

// A V1 image of `bytes` bytes: the carried block, padded.
V1Image v1ImageOfSize(std::uint16_t bytes) {
  V1Image image = tool::carriedV1Image();
  image.descriptor.end = static_cast<std::uint16_t>(image.descriptor.start + bytes);
  image.block.resize(bytes, 0x90);
  return image;
}

TEST(IplImages, DescriptorsComeFromTheCarriedBlocks) {
  const V1Image v1Image = tool::carriedV1Image();
  EXPECT_EQ(v1Image.descriptor.start, 0x0600);
  EXPECT_EQ(v1Image.descriptor.end, 0x07BE);
  EXPECT_EQ(v1Image.descriptor.systemIdTable, 0x07BB);
  EXPECT_EQ(v1Image.descriptor.systemIdCount, 3);
  EXPECT_EQ(v1Image.block, std::vector<std::uint8_t>(images::ipl1Block.begin(), images::ipl1Block.end()));
  EXPECT_EQ(bytesOf(v1Image.block, 0x1BB, 0x1BE), (std::vector<std::uint8_t>{0x16, 0x17, 0x1B}));

  const V2ImageLayout v2Image = tool::carriedV2Layout();
  EXPECT_EQ(v2Image.descriptor.segment, tool::kIplSegment);
  EXPECT_EQ(v2Image.descriptor.start, 0x0600);
  EXPECT_EQ(v2Image.descriptor.end, 0x21F0);
  EXPECT_EQ(v2Image.descriptor.sizeBytes(), 7152);
}

TEST(PrepareV1Image, CodeAreaTakesTheBlockAndTheTableStays) {
  CommandRun run;
  fillWithPattern(run.ctx.buffer);
  const tool::SectorBuffer before = run.ctx.buffer;

  ASSERT_EQ(tool::PrepareV1Image(run.ctx, tool::carriedV1Image()), 0);

  const std::span<const std::uint8_t> after(run.ctx.buffer.bytes);
  EXPECT_EQ(bytesOf(after, 0, 446),
            std::vector<std::uint8_t>(images::ipl1Block.begin(), images::ipl1Block.end()));
  EXPECT_EQ(bytesOf(after, 446, kBufferBytes), bytesOf(before.bytes, 446, kBufferBytes));
  EXPECT_EQ(run.out.text(), "");
}

TEST(PrepareV1Image, BlockUpToTheTableIsTakenOneByteMoreIsRefused) {
  struct Case {
    std::uint16_t bytes;
    std::int16_t result;
    const char* message;
  };
  const Case cases[] = {
      {446, 0, ""},
      {447, 1, "bad IPL size. size(447) max(446)\n"},
      {512, 1, "bad IPL size. size(512) max(446)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    CommandRun run;
    fillWithPattern(run.ctx.buffer);
    const tool::SectorBuffer before = run.ctx.buffer;
    const V1Image image = v1ImageOfSize(c.bytes);

    EXPECT_EQ(tool::PrepareV1Image(run.ctx, image), c.result);
    EXPECT_EQ(run.out.text(), c.message);
    if (c.result == 0) {
      EXPECT_EQ(bytesOf(run.ctx.buffer.bytes, 0, c.bytes), image.block);
      EXPECT_EQ(bytesOf(run.ctx.buffer.bytes, c.bytes, kBufferBytes),
                bytesOf(before.bytes, c.bytes, kBufferBytes));
    } else {
      EXPECT_EQ(run.ctx.buffer.bytes, before.bytes);
    }
  }
}

// The V2 preparation with drive 80h over the MBR read from a partitioned
// disk, as the hard-disk install leaves the buffer.
class PrepareV2ImageOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    disk.setPrimary(0, PrimarySpec{.type = 0x06, .startLba = 63, .sizeSectors = 2000, .active = true});
    disk.setPrimary(1, PrimarySpec{.type = 0x83, .startLba = 2063, .sizeSectors = 1000});
    // Old boot code and the bytes between code and table: only the code
    // area up to 193h may change.
    std::array<std::uint8_t, 446> oldCode{};
    for (std::size_t i = 0; i < oldCode.size(); ++i) oldCode[i] = static_cast<std::uint8_t>(0xA0 + i % 7);
    disk.writeSector(0, oldCode);
    diskMbr = disk.readSector(0);
  }

  platform::DriveConfig driveConfig() const {
    platform::DriveConfig config;
    config.hardDisks.push_back(platform::DriveSpec{disk.path().string(), std::nullopt, false, {}});
    return config;
  }

  TempDir dir;
  DiskImage disk{dir / "hdd.img", 8192};
  std::vector<std::uint8_t> diskMbr;
};

TEST_F(PrepareV2ImageOnDisk, MbrCodeGoesOverTheDiskMbrAndTheExtraImageBehindIt) {
  CommandRun run(driveConfig());
  ASSERT_EQ(tool::readMbrArea(run.ctx, 0x80), 0);
  // Leftovers in the extra buffer must not reach a disk.
  std::fill(run.ctx.buffer.bytes.begin() + 512, run.ctx.buffer.bytes.end(), std::uint8_t{0xCC});

  const tool::PreparedImage prepared = tool::PrepareV2Image(run.ctx, 0x80);
  ASSERT_EQ(prepared.result, 0);

  const std::span<const std::uint8_t> buffer(run.ctx.buffer.bytes);
  std::vector<std::uint8_t> mbrCode = carriedSegment(v2::MbrSector, v2::MbrStageEnd);
  mbrCode[tool::kIplDriveOffset] = 0x80;
  EXPECT_EQ(bytesOf(buffer, 0, kMbrCodeBytes), mbrCode);
  EXPECT_EQ(buffer[0xD3], 0x80);
  EXPECT_EQ(bytesOf(buffer, 0x194, 0x200), bytesOf(diskMbr, 0x194, 0x200));

  // The extraMBR image with its stamped checksum: every byte but the
  // checksum word as carried, the word what the rule gives.
  std::vector<std::uint8_t> extra = bytesOf(buffer, 512, 512 + v2::kExtraImageBytes);
  const std::size_t checksumAt = option_offset::iplChecksum;
  const std::size_t summedFrom = option_offset::checksumStart;
  EXPECT_EQ(load16(extra, checksumAt),
            iplChecksumOf(std::span(extra).subspan(summedFrom, v2::kChecksumRangeBytes)));
  std::vector<std::uint8_t> carriedExtra = carriedSegment(v2::OptionSector, v2::ExtraImageEnd);
  store16(carriedExtra, checksumAt, load16(extra, checksumAt));
  EXPECT_EQ(extra, carriedExtra);
  EXPECT_TRUE(std::all_of(buffer.begin() + 512 + v2::kExtraImageBytes, buffer.end(),
                          [](std::uint8_t b) { return b == 0; }));

  EXPECT_EQ(prepared.bytes, 7152);
  EXPECT_EQ(prepared.sectors, 14);
  EXPECT_EQ(run.out.text(), "");
  EXPECT_EQ(run.err.text(), "");
}

TEST_F(PrepareV2ImageOnDisk, TwoPreparationsGiveTheSameBuffer) {
  CommandRun run(driveConfig());
  ASSERT_EQ(tool::readMbrArea(run.ctx, 0x80), 0);
  ASSERT_EQ(tool::PrepareV2Image(run.ctx, 0x80).result, 0);
  const tool::SectorBuffer first = run.ctx.buffer;
  // A stale word in the block is stamped over again.
  tool::runSegment(run.ctx).pc().write16(tool::kIplSegment, v2::iplChecksum, 0x1234);
  ASSERT_EQ(tool::PrepareV2Image(run.ctx, 0x80).result, 0);
  EXPECT_EQ(run.ctx.buffer.bytes, first.bytes);
}

// A scan and the sector entries leave their marks in the run's segment
// (UnderDos, the tool's slot limit, the records in the slots); none of them
// reaches the fourteen sectors an install writes.
TEST_F(PrepareV2ImageOnDisk, EntriesCalledEarlierInTheRunLeaveNoTraceInTheImage) {
  constexpr std::size_t kInstallBytes = 14 * kSectorBytes;
  CommandRun fresh(driveConfig());
  ASSERT_EQ(tool::readMbrArea(fresh.ctx, 0x80), 0);
  const tool::PreparedImage freshImage = tool::PrepareV2Image(fresh.ctx, 0x80);
  ASSERT_EQ(freshImage.result, 0);

  CommandRun used(driveConfig());
  ASSERT_TRUE(tool::runSegment(used.ctx).scanDrive(0x80).returned);
  SectorRecordBytes record{};
  storeRecordHeader(record, SectorRecordHeader{.kind = kKindMbr, .chs = Chs{0, 0, 1}, .lba = 0});
  ASSERT_TRUE(tool::runSegment(used.ctx).readSectorRecord(record));
  ASSERT_TRUE(tool::runSegment(used.ctx).writeSectorRecord(record));
  ASSERT_EQ(tool::readMbrArea(used.ctx, 0x80), 0);
  const tool::PreparedImage usedImage = tool::PrepareV2Image(used.ctx, 0x80);
  ASSERT_EQ(usedImage.result, 0);

  EXPECT_EQ(bytesOf(used.ctx.buffer.bytes, 0, kInstallBytes),
            bytesOf(fresh.ctx.buffer.bytes, 0, kInstallBytes));
  EXPECT_EQ(usedImage.sectors, freshImage.sectors);
}

TEST(PrepareV2Image, FloppyOnAFreshBufferHasNoTableAndNoSignature) {
  CommandRun run;
  const tool::PreparedImage prepared = tool::PrepareV2Image(run.ctx, 0x00);
  ASSERT_EQ(prepared.result, 0);
  const std::span<const std::uint8_t> buffer(run.ctx.buffer.bytes);
  EXPECT_EQ(buffer[0xD3], 0x00);
  EXPECT_EQ(bytesOf(buffer, 0x194, 0x200), std::vector<std::uint8_t>(0x200 - 0x194, 0));
  EXPECT_EQ(bytesOf(buffer, 0, 0xD3), carriedSegment(v2::MbrSector, v2::iplDrive));
  EXPECT_EQ(prepared.sectors, 14);
}

// Layouts that break one of the three checks: each is refused with its
// message before the segment is even loaded, so the buffer and the block's
// checksum stay as they were and no image is returned to write.
TEST(PrepareV2Image, LayoutsThatDoNotFitAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    void (*breakLayout)(V2ImageLayout&);
    std::int16_t result;
    const char* message;
  };
  const Case cases[] = {
      {"image one byte larger than the buffer",
       [](V2ImageLayout& l) { l.descriptor.end = static_cast<std::uint16_t>(l.descriptor.start + 13825); },
       -1, "largest ipl routine. (size=13825)\n"},
      {"run-time variable in the sector after the option sector",
       [](V2ImageLayout& l) { l.firstNonSavedVariable = 0x0BFF; }, -1,
       "\n nonsaved variables in save option sector (0xBFF)\n"},
      {"MBR code into the partition table",
       [](V2ImageLayout& l) { l.mbrCodeEnd = 0x07BF; }, 1, "bad IPL2 MBR size. size(447) max(446)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRun run;
    fillWithPattern(run.ctx.buffer);
    const tool::SectorBuffer before = run.ctx.buffer;
    V2ImageLayout layout = tool::carriedV2Layout();
    c.breakLayout(layout);

    const tool::PreparedImage prepared = tool::PrepareV2Image(run.ctx, 0x80, layout);
    EXPECT_EQ(prepared.result, c.result);
    EXPECT_EQ(run.out.text(), c.message);
    EXPECT_EQ(run.ctx.buffer.bytes, before.bytes);
    EXPECT_EQ(prepared.bytes, 0);
    EXPECT_EQ(prepared.sectors, 0);
    EXPECT_EQ(run.ctx.iplSegment, nullptr);
  }
}

TEST(PrepareV2Image, LayoutsAtTheLimitsAreAccepted) {
  struct Case {
    const char* name;
    void (*setLayout)(V2ImageLayout&);
    std::uint16_t imageSectors;
  };
  const Case cases[] = {
      {"image filling the whole buffer",
       [](V2ImageLayout& l) { l.descriptor.end = static_cast<std::uint16_t>(l.descriptor.start + 13824); }, 27},
      {"run-time variables from the fourth sector on",
       [](V2ImageLayout& l) { l.firstNonSavedVariable = 0x0C00; }, 14},
      {"MBR code up to the partition table",
       [](V2ImageLayout& l) { l.mbrCodeEnd = 0x07BE; }, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRun run;
    V2ImageLayout layout = tool::carriedV2Layout();
    c.setLayout(layout);
    const tool::PreparedImage prepared = tool::PrepareV2Image(run.ctx, 0x80, layout);
    EXPECT_EQ(prepared.result, 0);
    EXPECT_EQ(run.out.text(), "");
    EXPECT_EQ(prepared.sectors, c.imageSectors);
  }
}

// The size listing of blocks that break the MBR limit carries the refusal
// line behind each block's extent.
TEST(SizeInformation, OversizedBlocksGetTheirRefusalLine) {
  V1Image v1Image = v1ImageOfSize(447);
  V2ImageLayout v2Image = tool::carriedV2Layout();
  v2Image.mbrCodeEnd = 0x07C0;
  CapturedStream out;
  tool::printSizeInformation(out.file(), v1Image.descriptor, v2Image);
  EXPECT_EQ(out.text(),
            " Quorvane IPL MBR size information \n"
            " ipl V1 segment = 0x0 (1 sectors)\n"
            "        0x600 - 0x7BF (447 bytes) \n"
            " bad IPL size. size(447) max(446)\n"
            " ipl V2 segment = 0x1000 (14 sectors)\n"
            "        MBR   0x600 - 0x7C0 (448 bytes) and \n"
            "        extra 0x800 - 0x21E0 (6624 bytes) \n"
            " bad IPL2.MBR size. size(448) max(446)\n");
}

}  // namespace
}  // namespace kavrex::test

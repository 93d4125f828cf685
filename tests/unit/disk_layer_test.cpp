// The tool's sector layer over disk images in a temporary folder: MBR-area
// transfers and their messages, the diskette retry, CHS runs, geometry,
// labels and the shared arithmetic.

#include "tool/disk/chs_run.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/mbr_area.hpp"
#include "tool/disk/reported_geometry.hpp"
#include "tool/records/number_formats.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/partition_entry.hpp"
#include "platform/bios/bios_disk.hpp"
#include "platform/drives/drive_map.hpp"
#include "tests/support/captured_stream.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::tool {
namespace {

using test::CapturedStream;

std::string formatted(const char* format, auto... values) {
  std::vector<char> text(256);
  std::snprintf(text.data(), text.size(), format, values...);
  return text.data();
}

// Each sector of an image has its own byte pattern, so a read shows which
// sector it reached.
std::uint8_t patternByte(std::size_t lba, std::size_t offset) {
  // The sum wraps at 256: LBA 63 starts with byte 186, from 63 * 7 + 1 = 442. As 7 is odd, two
  // sectors get the same pattern only if their LBAs differ by a multiple of 256.
  return static_cast<std::uint8_t>(lba * 7 + offset * 3 + 1);
}

void writePatternImage(const std::filesystem::path& path, std::size_t sectors) {
  std::vector<char> bytes(sectors * kSectorBytes);
  for (std::size_t lba = 0; lba < sectors; ++lba) {
    for (std::size_t offset = 0; offset < kSectorBytes; ++offset) {
      bytes[lba * kSectorBytes + offset] = static_cast<char>(patternByte(lba, offset));
    }
  }
  // The temporary stream closes at the end of this statement, so the whole image is in the file
  // before anything else opens it.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Opens the file anew on each call, so it shows what has reached the file while the drives are
// still in use. A missing file gives an empty vector.
std::vector<std::uint8_t> readImage(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns a copy, which stays valid as a snapshot when the source changes later. The run must lie
// inside the bytes; subspan does not promise to check it.
std::vector<std::uint8_t> sectorsOf(std::span<const std::uint8_t> bytes, std::size_t firstLba,
                                    std::size_t count) {
  const auto run = bytes.subspan(firstLba * kSectorBytes, count * kSectorBytes);
  return {run.begin(), run.end()};
}

// The hard disk's geometry: 20 cylinders, 16 heads, 63 sectors per track.
constexpr platform::GeometryCounts kHardDiskGeometry{.cylinders = 20, .heads = 16, .sectorsPerTrack = 63};
constexpr std::size_t kHardDiskSectors = 20 * 16 * 63;
constexpr platform::GeometryCounts kFloppyGeometry{.cylinders = 80, .heads = 2, .sectorsPerTrack = 18};
constexpr std::size_t kFloppySectors = 80 * 2 * 18;

platform::DriveSpec imageSpec(const std::filesystem::path& path, platform::GeometryCounts geometry) {
  platform::DriveSpec setup;
  setup.path = path.string();
  setup.geometry = geometry;
  return setup;
}

// One hard disk (80h) and A: over images, with the console captured.
class DiskLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writePatternImage(hardDiskPath, kHardDiskSectors);
    writePatternImage(floppyPath, kFloppySectors);
  }

  // Built on first use so that a test can add faults to the setups first.
  Context& context() {
    // Only the first call builds: the drive setups are copied then, so a fault or geometry set
    // after it has no effect. fillBuffer and bufferSectors call context() too and count as a first
    // call.
    if (!ctx_) {
      platform::DriveConfig config;
      config.hardDisks.push_back(hardDisk);
      config.floppy = floppy;
      // The drive map gets a stream of its own, so out and err hold just what goes through the
      // Console.
      drives_ = std::make_unique<platform::DriveMap>(std::move(config), platformErr.file());
      disk_ = std::make_unique<platform::BiosDisk>(*drives_);
      ctx_ = std::make_unique<Context>(*disk_, Console{out.file(), err.file(), stdin});
    }
    return *ctx_;
  }

  // The pattern repeats after 256 bytes, so the buffer's sectors are alike; sector order shows in
  // reads from the pattern images. A different seed replaces old content before a read.
  void fillBuffer(std::uint8_t seed) {
    auto& bytes = context().buffer.bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
    }
  }

  std::vector<std::uint8_t> bufferSectors(std::size_t count) {
    return sectorsOf(context().buffer.bytes, 0, count);
  }

  test::TempDir dir;
  // The paths and setups below are initialised from dir and from each other, so this order of
  // declaration must stay.
  std::filesystem::path hardDiskPath = dir / "hdd.img";
  std::filesystem::path floppyPath = dir / "fd.img";
  platform::DriveSpec hardDisk = imageSpec(hardDiskPath, kHardDiskGeometry);
  platform::DriveSpec floppy = imageSpec(floppyPath, kFloppyGeometry);
  CapturedStream out;
  CapturedStream err;
  CapturedStream platformErr;

 private:
  // Each object is built on a reference to the one before, and members are destroyed in reverse
  // order, so the Context goes first and the drive map last.
  std::unique_ptr<platform::DriveMap> drives_;
  std::unique_ptr<platform::BiosDisk> disk_;
  std::unique_ptr<Context> ctx_;
};

TEST_F(DiskLayerTest, MbrAreaWriteThenReadRoundTripsTheV2SizedArea) {
  Context& ctx = context();
  fillBuffer(0x5A);
  const auto written = bufferSectors(14);
  const auto before = readImage(hardDiskPath);

  // Drive 00h is taken as the first hard disk: the bit 80h is forced.
  EXPECT_EQ(writeMbrArea(ctx, 0x00, 14), 0);
  EXPECT_EQ(out.text(), " HDD#1 write Ok. \n");
  const auto after = readImage(hardDiskPath);
  EXPECT_EQ(sectorsOf(after, 0, 14), written);
  EXPECT_EQ(sectorsOf(after, 14, 1), sectorsOf(before, 14, 1)) << "sector 15 must stay";

  // Without a new pattern here, the old buffer content would pass the comparison even if the read
  // moved nothing.
  fillBuffer(0x00);
  EXPECT_EQ(readMbrArea(ctx, 0x80, 14), 0);
  EXPECT_EQ(bufferSectors(14), written);
  EXPECT_EQ(out.text(), " HDD#1 write Ok. \n") << "a good read prints nothing";
  EXPECT_EQ(err.text(), "");
}

TEST_F(DiskLayerTest, MbrAreaReadOfOneSectorFillsOnlyTheFirstSector) {
  Context& ctx = context();
  fillBuffer(0x11);
  // The 26 sectors after the first, the rest of the 27-sector buffer. readMbrArea without a count
  // moves one sector, so they must keep the pattern.
  const auto rest = sectorsOf(ctx.buffer.bytes, 1, 26);
  EXPECT_EQ(readMbrArea(ctx, 0x80), 0);
  EXPECT_EQ(bufferSectors(1), sectorsOf(readImage(hardDiskPath), 0, 1));
  EXPECT_EQ(sectorsOf(ctx.buffer.bytes, 1, 26), rest);
}

TEST_F(DiskLayerTest, MbrAreaOfTheWholeBufferIsMoved) {
  Context& ctx = context();
  EXPECT_EQ(readMbrArea(ctx, 0x80, kSectorBufferSectors), 0);
  EXPECT_EQ(bufferSectors(kSectorBufferSectors),
            sectorsOf(readImage(hardDiskPath), 0, kSectorBufferSectors));
  EXPECT_EQ(out.text(), "");
}

// 64 sectors is more than one BIOS run from sector 1 can hold; 28 is more
// than the sector buffer holds. Neither reaches the disk.
class MbrAreaRefusalTest : public DiskLayerTest,
                           public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(MbrAreaRefusalTest, ReadIsRefusedAndShownAsFFFF) {
  Context& ctx = context();
  fillBuffer(0x33);
  const auto buffer = bufferSectors(kSectorBufferSectors);
  // -1 marks a refusal, apart from the positive BIOS statuses. Its 16 bits print as FFFF in hex.
  EXPECT_EQ(readMbrArea(ctx, 0x80, GetParam()), -1);
  EXPECT_EQ(out.text(), "bad write sector size\n HDD#1 read error FFFF \n");
  EXPECT_EQ(bufferSectors(kSectorBufferSectors), buffer);
}

TEST_P(MbrAreaRefusalTest, WriteIsRefusedAndTheImageKept) {
  Context& ctx = context();
  fillBuffer(0x44);
  const auto before = readImage(hardDiskPath);
  EXPECT_EQ(writeMbrArea(ctx, 0x80, GetParam()), -1);
  EXPECT_EQ(out.text(), "bad write sector size\n HDD#1 write error FFFF \n");
  EXPECT_EQ(readImage(hardDiskPath), before);
}

TEST_P(MbrAreaRefusalTest, DisketteWriteIsRefusedWithoutRetry) {
  Context& ctx = context();
  const auto before = readImage(floppyPath);
  EXPECT_EQ(writeFloppyMbrArea(ctx, GetParam()), -1);
  EXPECT_EQ(out.text(), "bad write sector size\n FD(A:) write error FFFF \n");
  EXPECT_EQ(readImage(floppyPath), before);
}

INSTANTIATE_TEST_SUITE_P(OversizedMbrAreas, MbrAreaRefusalTest,
                         ::testing::Values(std::uint16_t{64}, std::uint16_t{28},
                                           std::uint16_t{0xFFFF}));

TEST_F(DiskLayerTest, MbrAreaReadOfAnAbsentDiskShowsTheStatus) {
  Context& ctx = context();
  const std::int16_t result = readMbrArea(ctx, 0x81).code();
  EXPECT_NE(result, 0);
  EXPECT_GT(result, 0) << "a BIOS status, not a refusal";
  // %X takes an unsigned int. A positive status keeps its value in the conversion, while -1 would
  // widen to FFFFFFFF.
  EXPECT_EQ(out.text(), formatted(" HDD#2 read error %X \n", unsigned(result)));
}

TEST_F(DiskLayerTest, MbrAreaWriteFailureShowsTheStatusAndLabel) {
  // The fault sits on the second sector and must be added before context(). A write of two sectors
  // reaches it; a write of one would not.
  hardDisk.faults.push_back(platform::Fault{.kind = platform::FaultKind::writeSector, .lba = 1});
  Context& ctx = context();
  const std::int16_t result = writeMbrArea(ctx, 0x80, 2).code();
  EXPECT_GT(result, 0);
  EXPECT_EQ(out.text(), formatted(" HDD#1 write error %X \n", unsigned(result)));
}

TEST_F(DiskLayerTest, DisketteWriteLandsOnA) {
  Context& ctx = context();
  fillBuffer(0x77);
  EXPECT_EQ(writeFloppyMbrArea(ctx, 2), 0);
  EXPECT_EQ(out.text(), " FD(A:) write Ok. \n");
  EXPECT_EQ(sectorsOf(readImage(floppyPath), 0, 2), bufferSectors(2));
}

// Each injected change answers one diskette write with status 06h.
TEST_F(DiskLayerTest, DisketteChangedOnceIsWrittenOnTheRetry) {
  // One queued change: the first try fails with status 6, which uses it up, and the retry writes
  // the sector.
  floppy.faults.push_back(platform::Fault{.kind = platform::FaultKind::diskChanged});
  Context& ctx = context();
  fillBuffer(0x78);
  EXPECT_EQ(writeFloppyMbrArea(ctx), 0);
  EXPECT_EQ(out.text(),
            " FD(A:) write error 6(disk changed)  retry ...\n"
            " FD(A:) write Ok. \n");
  EXPECT_EQ(sectorsOf(readImage(floppyPath), 0, 1), bufferSectors(1));
}

TEST_F(DiskLayerTest, DisketteChangedTwiceIsRetriedOnceThenReported) {
  // Three changes for two tries, so the retry fails as well and another one is still waiting: an
  // extra try would add a line to the output.
  floppy.faults.assign(3, platform::Fault{.kind = platform::FaultKind::diskChanged});
  Context& ctx = context();
  const auto before = readImage(floppyPath);
  EXPECT_EQ(writeFloppyMbrArea(ctx), 6);
  EXPECT_EQ(out.text(),
            " FD(A:) write error 6(disk changed)  retry ...\n"
            " FD(A:) write error 6 \n");
  EXPECT_EQ(readImage(floppyPath), before);
}

TEST_F(DiskLayerTest, TransferSectorsReadsARunByChs) {
  Context& ctx = context();
  std::vector<std::uint8_t> buffer(2 * kSectorBytes);
  // 0/1/1 is LBA 63 with 63 sectors per track; 1/0/1 is LBA 16 * 63.
  EXPECT_EQ(transferSectors(ctx, 0x80, 0, 1, 1, 2, buffer, DiskFunction::read), 0);
  EXPECT_EQ(buffer, sectorsOf(readImage(hardDiskPath), 63, 2));
  EXPECT_EQ(transferSectors(ctx, 0x80, 1, 0, 1, 1, buffer, DiskFunction::read), 0);
  EXPECT_EQ(sectorsOf(buffer, 0, 1), sectorsOf(readImage(hardDiskPath), 16 * 63, 1));
  EXPECT_EQ(out.text(), "");
}

TEST_F(DiskLayerTest, TransfersPassTheDriveMaskedWith8Fh) {
  Context& ctx = context();
  std::vector<std::uint8_t> buffer(kSectorBytes);
  // 90h & 8Fh = 80h, so the first hard disk answers. The same holds for transferMbrArea below.
  EXPECT_EQ(transferSectors(ctx, 0x90, 0, 0, 2, 1, buffer, DiskFunction::read), 0);
  EXPECT_EQ(buffer, sectorsOf(readImage(hardDiskPath), 1, 1));
  EXPECT_EQ(transferMbrArea(ctx, 0x90, DiskFunction::read), 0);
  EXPECT_EQ(bufferSectors(1), sectorsOf(readImage(hardDiskPath), 0, 1));
  EXPECT_EQ(out.text(), "");
}

TEST_F(DiskLayerTest, TransferSectorsWritesARunByChs) {
  Context& ctx = context();
  std::vector<std::uint8_t> buffer(3 * kSectorBytes, 0xE5);
  // (0 * 2 + 1) * 18 + 16 - 1 = 33. Sectors 16 to 18 end exactly at the track's last sector, the
  // longest run that fits from there.
  EXPECT_EQ(transferSectors(ctx, 0x00, 0, 1, 16, 3, buffer, DiskFunction::write), 0);
  // 0/1/16 on 18 sectors per track is LBA 33.
  EXPECT_EQ(sectorsOf(readImage(floppyPath), 33, 3), buffer);
  EXPECT_EQ(out.text(), "");
}

struct FailedTransferCase {
  const char* name;
  std::uint8_t drive;
  std::uint16_t cylinder;
  std::uint8_t head;
  std::uint8_t sector;
  std::uint8_t count;
  DiskFunction function;
  const char* shown;  // the message up to the status
};

// Test names show the case's name, not its bytes.
void PrintTo(const FailedTransferCase& c, std::ostream* os) { *os << c.name; }

class TransferSectorsFailureTest : public DiskLayerTest,
                                   public ::testing::WithParamInterface<FailedTransferCase> {};

TEST_P(TransferSectorsFailureTest, PrintsTheRequestAndTheStatusInDecimal) {
  // LBA 6 is sector 7 of the first track. Among the cases only readFault gets there: it asks for
  // sectors 5 to 7 and fails on the last one. The other cases fail by their address or drive.
  hardDisk.faults.push_back(platform::Fault{.kind = platform::FaultKind::readSector, .lba = 6});
  Context& ctx = context();
  const FailedTransferCase& c = GetParam();
  // Sized from the count, so a short buffer is never the reason for the failure.
  std::vector<std::uint8_t> buffer(std::size_t{c.count} * kSectorBytes, 0xC3);
  const auto hardDiskBefore = readImage(hardDiskPath);
  const auto floppyBefore = readImage(floppyPath);

  const std::int16_t result =
      transferSectors(ctx, c.drive, c.cylinder, c.head, c.sector, c.count, buffer, c.function).code();
  EXPECT_GT(result, 0);
  EXPECT_EQ(out.text(), formatted("%s err=%d\n", c.shown, int{result}));
  EXPECT_EQ(readImage(hardDiskPath), hardDiskBefore);
  EXPECT_EQ(readImage(floppyPath), floppyBefore);
}

// Apart from readFault, each row breaks one limit: sectors start at 1, the diskette has heads 0
// and 1 and 18 sectors per track, and only one hard disk exists. The row names become test names,
// so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    FailedRequests, TransferSectorsFailureTest,
    ::testing::Values(
        FailedTransferCase{"sectorZero", 0x80, 0, 0, 0, 1, DiskFunction::read,
                           "cannot read disk(HDD1) CHS=0/0/0 len=1"},
        FailedTransferCase{"readFault", 0x80, 0, 0, 5, 3, DiskFunction::read,
                           "cannot read disk(HDD1) CHS=0/0/5 len=3"},
        FailedTransferCase{"headBeyondDiskette", 0x00, 0, 2, 1, 1, DiskFunction::write,
                           "cannot write disk(FD1) CHS=0/2/1 len=1"},
        FailedTransferCase{"sectorBeyondTrack", 0x00, 0, 0, 19, 1, DiskFunction::read,
                           "cannot read disk(FD1) CHS=0/0/19 len=1"},
        FailedTransferCase{"absentDisk", 0x82, 0, 0, 1, 1, DiskFunction::write,
                           "cannot write disk(HDD3) CHS=0/0/1 len=1"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Addresses that packing would fold onto sector 0/0/1 never reach the BIOS.
TEST_F(DiskLayerTest, TransferSectorsRefusesAddressesBeyondTheRegisters) {
  Context& ctx = context();
  std::vector<std::uint8_t> buffer(kSectorBytes, 0xD1);
  const auto before = readImage(hardDiskPath);
  // The registers hold 10 bits of cylinder and 6 bits of sector: 1024 & 3FFh = 0 and 65 & 3Fh = 1.
  // Packed without a check, both writes would hit the MBR. The result is status 1, the BIOS code
  // for an invalid request.
  EXPECT_EQ(transferSectors(ctx, 0x80, 1024, 0, 1, 1, buffer, DiskFunction::write), 1);
  EXPECT_EQ(transferSectors(ctx, 0x80, 0, 0, 65, 1, buffer, DiskFunction::write), 1);
  EXPECT_EQ(out.text(),
            "cannot write disk(HDD1) CHS=1024/0/1 len=1 err=1\n"
            "cannot write disk(HDD1) CHS=0/0/65 len=1 err=1\n");
  EXPECT_EQ(readImage(hardDiskPath), before);
}

TEST_F(DiskLayerTest, TransferSectorsRefusesABufferShorterThanTheRun) {
  Context& ctx = context();
  std::vector<std::uint8_t> buffer(kSectorBytes, 0xD2);
  // Two sectors into a buffer of one. The request is refused as a whole: the first sector, which
  // would fit, is not read either.
  EXPECT_EQ(transferSectors(ctx, 0x80, 0, 0, 1, 2, buffer, DiskFunction::read), 1);
  EXPECT_EQ(out.text(), "cannot read disk(HDD1) CHS=0/0/1 len=2 err=1\n");
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(kSectorBytes, 0xD2));
}

TEST_F(DiskLayerTest, GeometryGivesTheBiosMaximumValues) {
  Context& ctx = context();
  ReportedGeometry geometry;
  EXPECT_EQ(getGeometry(ctx, 0x80, geometry), 0);
  // Cylinders and heads are last numbers counted from 0, so 20 and 16 become 19 and 15; sectors
  // count from 1, so their last number is also the count, 63.
  EXPECT_EQ(geometry, (ReportedGeometry{.lastCylinder = 19, .sectorsPerTrack = 63, .lastHead = 15}));
  EXPECT_EQ(getGeometry(ctx, 0x00, geometry), 0);
  EXPECT_EQ(geometry, (ReportedGeometry{.lastCylinder = 79, .sectorsPerTrack = 18, .lastHead = 1}));
  EXPECT_EQ(out.text(), "");
}

TEST_F(DiskLayerTest, GeometryKeepsTheHighCylinderBits) {
  // 1024 cylinders: the last one, 1023, needs cylinder bits 8-9 of CL.
  std::filesystem::resize_file(hardDiskPath, std::uintmax_t{1024} * 255 * 63 * kSectorBytes);
  // The setup must claim the new size before context() copies it. 1023 is 3FFh; without the two
  // high bits it would read as 255.
  hardDisk.geometry = platform::GeometryCounts{.cylinders = 1024, .heads = 255, .sectorsPerTrack = 63};
  Context& ctx = context();
  ReportedGeometry geometry;
  EXPECT_EQ(getGeometry(ctx, 0x80, geometry), 0);
  EXPECT_EQ(geometry,
            (ReportedGeometry{.lastCylinder = 1023, .sectorsPerTrack = 63, .lastHead = 254}));
}

TEST_F(DiskLayerTest, GeometryOfAnAbsentDriveFailsWithItsLabel) {
  Context& ctx = context();
  ReportedGeometry geometry{.lastCylinder = 7, .sectorsPerTrack = 8, .lastHead = 9};
  EXPECT_EQ(getGeometry(ctx, 0x81, geometry), -1);
  EXPECT_EQ(out.text(), "cannot get disk geomrtry information HDD#2\n");
  EXPECT_EQ(geometry, (ReportedGeometry{.lastCylinder = 7, .sectorsPerTrack = 8, .lastHead = 9}));
}

TEST_F(DiskLayerTest, GeometryOfAMissingDisketteFailsWithItsLabel) {
  // The geometry stays in the setup and only the file is missing; the failure must come from the
  // query, not from building the drives.
  floppy.path = (dir / "no-such-floppy.img").string();
  Context& ctx = context();
  ReportedGeometry geometry;
  EXPECT_EQ(getGeometry(ctx, 0x00, geometry), -1);
  EXPECT_EQ(out.text(), "cannot get disk geomrtry information FD#1\n");
}

struct LabelCase {
  std::uint8_t drive;
  const char* label;
};

TEST(DriveLabels, NamesEachKindFromOne) {
  // Bit 80h picks the kind, and the rest of the drive byte plus one is the number: 87h gives
  // HDD#8, 00h gives FD#1.
  for (const LabelCase& c : {LabelCase{0x80, "HDD#1"}, LabelCase{0x81, "HDD#2"},
                             LabelCase{0x87, "HDD#8"}, LabelCase{0x00, "FD#1"},
                             LabelCase{0x01, "FD#2"}}) {
    EXPECT_STREQ(driveLabel(c.drive).c_str(), c.label) << int{c.drive};
  }
}

TEST(DriveLabels, TwoLabelsOfOneKindStayApart) {
  // Both labels are held at once: each must keep its own text, since a shared buffer would make
  // the first one read HDD#4.
  const DriveLabel first = driveLabel(0x80);
  const DriveLabel second = driveLabel(0x83);
  EXPECT_STREQ(first.c_str(), "HDD#1");
  EXPECT_STREQ(second.c_str(), "HDD#4");
}

// 2048 sectors of 512 bytes are one mebibyte, and the division drops the rest: 2200000000 / 2048 =
// 1074218.75 gives 1074218. The largest count, 4294967295, must not round up to 2097152.
TEST(MegabyteFigures, AreWholeUnitsOf2048Sectors) {
  struct Case {
    std::uint32_t sectors;
    std::uint32_t megabytes;
  };
  // From 2^31 up the count is what the table holds, not a negative number.
  for (const Case& c : {Case{0, 0}, Case{2047, 0}, Case{2048, 1}, Case{4194303, 2047},
                        Case{4194304, 2048}, Case{2147483647, 1048575},
                        Case{2147483648u, 1048576}, Case{2200000000u, 1074218},
                        Case{4294967295u, 2097151}}) {
    EXPECT_EQ(megabytes(c.sectors), c.megabytes) << c.sectors;
  }
}

struct StartEntry {
  std::uint8_t type;
  Chs start;
};

struct LowestStartCase {
  const char* name;
  std::vector<StartEntry> entries;  // table order from entry 0
  std::int32_t expected;
};

void PrintTo(const LowestStartCase& c, std::ostream* os) { *os << c.name; }

// Given the last address of a 1024/255/63 disk, as the backup command asks.
class LowestStartSectorTest : public ::testing::TestWithParam<LowestStartCase> {};

// The lowest address wins, ordered by cylinder, then head, then sector. If it lies on cylinder 0,
// head 0, its sector is the result; otherwise the result is 63.
TEST_P(LowestStartSectorTest, FindsTheFirstTrackStart) {
  std::array<std::uint8_t, kSectorBytes> mbr{};
  std::size_t index = 0;
  for (const StartEntry& entry : GetParam().entries) {
    PartitionEntry value;
    value.type = entry.type;
    value.start = entry.start;
    value.end = Chs{.cylinder = 1023, .head = 254, .sector = 63};
    // The same LBA in every entry, even for a start such as 0/0/17, so the expected values can
    // come only from the C/H/S start.
    value.startLba = 63;
    value.sizeSectors = 2048;
    // Fills the table from entry 0; an MBR has four, so a case may list at most four. Unfilled
    // ones keep type 0 and are skipped.
    storePartitionEntry(mbr, index++, value);
  }
  storeBootSignature(mbr);
  EXPECT_EQ(lowestStartSector(mbr, 1023, 254, 63), GetParam().expected);
}

constexpr Chs at(std::uint16_t cylinder, std::uint8_t head, std::uint8_t sector) {
  return Chs{.cylinder = cylinder, .head = head, .sector = sector};
}

// In headBeforeSector, 0/0/50 beats 0/1/2 although its sector is larger. In cylinderBeforeHead,
// 0/7/1 beats 1/0/1, and since head 7 is not on the first track the result is 63.
INSTANTIATE_TEST_SUITE_P(
    FirstTrackLayouts, LowestStartSectorTest,
    ::testing::Values(
        LowestStartCase{"emptyTable", {}, 63},
        LowestStartCase{"firstTrackSector32", {{0x07, at(0, 0, 32)}}, 32},
        LowestStartCase{"usualHead1", {{0x06, at(0, 1, 1)}}, 63},
        LowestStartCase{"lowestOfSeveral",
                        {{0x83, at(0, 1, 1)}, {0x0B, at(0, 0, 40)}, {0x07, at(0, 0, 17)}},
                        17},
        LowestStartCase{"emptyTypeSkipped", {{0x00, at(0, 0, 2)}, {0x07, at(0, 0, 32)}}, 32},
        // An equal address is not lower: the given address stays the lowest.
        LowestStartCase{"equalToGivenIsNotLower", {{0x07, at(1023, 254, 63)}}, 63},
        LowestStartCase{"cylinderBeforeHead", {{0x07, at(1, 0, 1)}, {0x07, at(0, 7, 1)}}, 63},
        // Cylinder 256 lives in the sector byte's top bits; read as cylinder 0
        // it would look like a first-track start at sector 3.
        LowestStartCase{"highCylinderBits", {{0x07, at(256, 0, 3)}}, 63},
        LowestStartCase{"headBeforeSector", {{0x07, at(0, 0, 50)}, {0x07, at(0, 1, 2)}}, 50}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A given address on the first track takes part like an entry.
TEST(LowestStartSector, AGivenFirstTrackAddressCompetesWithTheEntries) {
  std::array<std::uint8_t, kSectorBytes> mbr{};
  PartitionEntry value;
  value.type = 0x07;
  value.start = at(0, 0, 9);
  // Entry 2 has empty ones around it: the search goes past type 0 instead of stopping. The sector
  // carries no boot signature, and the result does not depend on one.
  storePartitionEntry(mbr, 2, value);
  EXPECT_EQ(lowestStartSector(mbr, 0, 0, 9), 9);
  // The entry's sector 9 is lower than the given 12 but not than the given 5 below, so the smaller
  // sector wins from either side.
  EXPECT_EQ(lowestStartSector(mbr, 0, 0, 12), 9);
  EXPECT_EQ(lowestStartSector(mbr, 0, 0, 5), 5);
}

}  // namespace
}  // namespace kavrex::tool

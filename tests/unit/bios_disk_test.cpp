// The BIOS disk service: CHS addressing and runs, parameter checks with the
// statuses SeaBIOS gives, drive parameters, extensions, and transfers that
// fail on the host side.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/chs.hpp"
#include "platform/bios/bios_disk.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/stamped_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t k16MiBSectors = 32768;  // reports 31/16/63, CHS reaches 32 cylinders
constexpr std::uint64_t kFloppySectors = 2880;  // 1.44M: 80/2/18

using test::stampInFile;
using test::makeLbaStampedImage;

// A drive without explicit geometry, with extensions and without faults. Tests that need something
// else change the fields in config_ before the drive map is built.
DriveSpec setup(const fs::path& path) { return DriveSpec{path.string(), std::nullopt, false, {}}; }

// Builds a request as a caller's registers would hold it: cylinder and sector share CX, the head
// travels apart. Cylinder 30 with sector 63 packs to 1E3Fh. Values out of range are passed on,
// since refusing them is what the tests look for.
ChsRequest chs(std::uint8_t drive, std::uint16_t cylinder, std::uint8_t head, std::uint8_t sector,
               std::uint8_t count) {
  return ChsRequest{drive, packChsCx(Chs{cylinder, head, sector}), head, count};
}

// A machine with a stamped 16 MiB HDD#1, a stamped 20-sector HDD#2 and a
// stamped 1.44M diskette.
class BiosDiskTest : public testing::Test {
 protected:
  BiosDiskTest() {
    config_.hardDisks = {setup(makeLbaStampedImage(dir_ / "hdd1.img", k16MiBSectors)),
                         setup(makeLbaStampedImage(dir_ / "hdd2.img", 20))};
    config_.floppy = setup(makeLbaStampedImage(dir_ / "fd.img", kFloppySectors));
  }

  // Builds the map and the service at the first call and keeps them for the rest of the test. A
  // test therefore finishes its changes to config_ first, or fills map_ and disk_ itself, in which
  // case this returns what it finds.
  BiosDisk& disk() {
    if (!map_) {
      map_.emplace(config_, stderr);
      disk_.emplace(*map_);
    }
    return *disk_;
  }
  // Index 0 is drive 80h and index 1 is drive 81h.
  fs::path pathOf(std::size_t hardDisk) const { return config_.hardDisks[hardDisk].path; }

  // Members are destroyed in reverse order: the service goes before the map it was built from, and
  // the folder with the images goes last.
  test::TempDir dir_;
  DriveConfig config_;
  std::optional<DriveMap> map_;
  std::optional<BiosDisk> disk_;
  // Room for 128 sectors, the longest run that the tests expect to succeed.
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(128 * kSectorBytes);
};

struct ChsCase {
  const char* name;
  ChsRequest request;
  DiskStatus status;
  // Expected sectorsDone: the sectors moved, or the count as passed when the request is refused
  // with invalidFunction.
  std::uint8_t al;
  std::uint32_t firstLba = 0;  // stamp of the first sector read, on success
};

// The expected stamps follow (cylinder * heads + head) * sectors per track + sector - 1. On HDD#1,
// with 16 heads and 63 sectors, 2/3/4 is (2 * 16 + 3) * 63 + 3 = 2208. On the diskette, with 2
// heads and 18 sectors, 79/1/18 is 159 * 18 + 17 = 2879.
TEST_F(BiosDiskTest, ChsReadsAddressAndCheckAsSeaBiosDoes) {
  const ChsCase cases[] = {
      {"first sector", chs(0x80, 0, 0, 1, 1), DiskStatus::success, 1, 0},
      {"last sector of a track", chs(0x80, 0, 0, 63, 1), DiskStatus::success, 1, 62},
      {"next head", chs(0x80, 0, 1, 1, 1), DiskStatus::success, 1, 63},
      {"next cylinder", chs(0x80, 1, 0, 1, 1), DiskStatus::success, 1, 1008},
      {"last reported cylinder", chs(0x80, 30, 15, 63, 1), DiskStatus::success, 1, 31247},
      {"cylinder 08h keeps back", chs(0x80, 31, 0, 1, 1), DiskStatus::success, 1, 31248},
      {"run on past the CHS range", chs(0x80, 31, 15, 63, 2), DiskStatus::success, 2, 32255},
      {"run across heads and cylinders", chs(0x80, 0, 15, 60, 100), DiskStatus::success, 100, 1004},
      {"128 sectors", chs(0x80, 2, 3, 4, 128), DiskStatus::success, 128, 2208},
      {"sector 0", chs(0x80, 0, 0, 0, 1), DiskStatus::invalidFunction, 1},
      {"head past the last", chs(0x80, 0, 16, 1, 1), DiskStatus::invalidFunction, 1},
      {"head 255", chs(0x80, 0, 255, 1, 1), DiskStatus::invalidFunction, 1},
      {"cylinder past the last", chs(0x80, 32, 0, 1, 1), DiskStatus::invalidFunction, 1},
      {"cylinder 1023", chs(0x80, 1023, 0, 1, 1), DiskStatus::invalidFunction, 1},
      {"count 0", chs(0x80, 0, 0, 1, 0), DiskStatus::invalidFunction, 0},
      {"count 129", chs(0x80, 0, 0, 1, 129), DiskStatus::invalidFunction, 129},
      {"unmapped hard disk", chs(0x82, 0, 0, 1, 1), DiskStatus::invalidFunction, 1},
      {"second diskette drive", chs(0x01, 0, 0, 1, 1), DiskStatus::invalidFunction, 1},
      {"drive 7Fh", chs(0x7F, 0, 0, 1, 1), DiskStatus::invalidFunction, 1},
      // HDD#2 has 20 sectors under a 2/16/63 geometry.
      {"start past the image", chs(0x81, 0, 0, 21, 1), DiskStatus::unsupportedTrack, 0},
      {"run past the image", chs(0x81, 0, 0, 19, 3), DiskStatus::unsupportedTrack, 2, 18},
      {"diskette track end", chs(0x00, 0, 0, 18, 1), DiskStatus::success, 1, 17},
      {"diskette head 1", chs(0x00, 0, 1, 1, 1), DiskStatus::success, 1, 18},
      {"diskette last sector", chs(0x00, 79, 1, 18, 1), DiskStatus::success, 1, 2879},
      {"diskette run across heads", chs(0x00, 0, 0, 17, 36), DiskStatus::success, 36, 16},
      {"diskette sector 19", chs(0x00, 0, 0, 19, 1), DiskStatus::invalidFunction, 1},
      {"diskette head 2", chs(0x00, 0, 2, 1, 1), DiskStatus::invalidFunction, 1},
      {"diskette cylinder 80", chs(0x00, 80, 0, 1, 1), DiskStatus::invalidFunction, 1},
      {"diskette run past the end", chs(0x00, 79, 1, 18, 2), DiskStatus::controllerFailure, 1,
       2879},
  };
  for (const ChsCase& c : cases) {
    // No stamp has this value, so data left by the case before cannot pass for a fresh read.
    store32(buffer_, 0, 0xFFFFFFFF);
    const DiskReply reply = disk().readSectors(c.request, buffer_);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.carry(), c.status != DiskStatus::success) << c.name;
    EXPECT_EQ(reply.sectorsDone, c.al) << c.name;
    // A refused request moves nothing but leaves AL as passed.
    if (c.al > 0 && c.status != DiskStatus::invalidFunction) {
      EXPECT_EQ(load32(buffer_, 0), c.firstLba) << c.name;
      // The last sector moved is checked as well, which proves that the run is continuous across
      // heads and cylinders: 100 sectors from LBA 1004 must end with stamp 1103.
      EXPECT_EQ(load32(buffer_, (c.al - 1u) * kSectorBytes), c.firstLba + c.al - 1u) << c.name;
    }
  }
}

TEST_F(BiosDiskTest, ABufferShorterThanTheRunIsRefused) {
  // One sector of room for requests of two sectors; both the CHS and the LBA read must refuse
  // them.
  std::vector<std::uint8_t> small(kSectorBytes);
  EXPECT_EQ(disk().readSectors(chs(0x80, 0, 0, 1, 2), small).status, DiskStatus::invalidFunction);
  EXPECT_EQ(disk().extendedRead(0x80, 0, 2, small).status, DiskStatus::invalidFunction);
}

TEST_F(BiosDiskTest, ChsWritesLandWhereReadsFindThem) {
  for (std::size_t sector = 0; sector < 3; ++sector) {
    store32(buffer_, sector * kSectorBytes, 0xC0DE0000u + static_cast<std::uint32_t>(sector));
  }
  // Sectors 62 and 63 end the track at LBA 2014 and 2015, and the third sector is 2/0/1, LBA 2016.
  const DiskReply reply = disk().writeSectors(chs(0x80, 1, 15, 62, 3), buffer_);
  EXPECT_EQ(reply.status, DiskStatus::success);
  EXPECT_EQ(reply.sectorsDone, 3);
  // 1/15/62 is LBA 1008 + 945 + 61; the run crosses into cylinder 2.
  EXPECT_EQ(stampInFile(pathOf(0), 2014), 0xC0DE0000u);
  EXPECT_EQ(stampInFile(pathOf(0), 2016), 0xC0DE0002u);
  // The sector after the run still has its own stamp, so no more than three were written.
  EXPECT_EQ(stampInFile(pathOf(0), 2017), 2017u);

  EXPECT_EQ(disk().writeSectors(chs(0x80, 0, 0, 0, 1), buffer_).status,
            DiskStatus::invalidFunction);
  EXPECT_EQ(disk().writeSectors(chs(0x80, 0, 0, 1, 0), buffer_).status,
            DiskStatus::invalidFunction);
  // The buffer starts with C0DE0000h, so a refused write that still reached LBA 0 would show here.
  EXPECT_EQ(stampInFile(pathOf(0), 0), 0u);
}

TEST_F(BiosDiskTest, AWritePastTheEndOfTheImageFailsAndNeverGrowsIt) {
  store32(buffer_, 0, 0xBEEF0000);
  store32(buffer_, kSectorBytes, 0xBEEF0001);
  // The run covers LBA 18, 19 and 20 of a 20-sector image: two sectors land, and the third has no
  // place.
  const DiskReply reply = disk().writeSectors(chs(0x81, 0, 0, 19, 3), buffer_);
  EXPECT_EQ(reply.status, DiskStatus::unsupportedTrack);
  EXPECT_EQ(reply.sectorsDone, 2);
  EXPECT_EQ(stampInFile(pathOf(1), 18), 0xBEEF0000u);
  EXPECT_EQ(stampInFile(pathOf(1), 19), 0xBEEF0001u);
  EXPECT_EQ(fs::file_size(pathOf(1)), 20u * kSectorBytes);
}

TEST_F(BiosDiskTest, DriveParameters) {
  DriveParameters reply = disk().getParameters(0x80);
  EXPECT_EQ(reply.status, DiskStatus::success);
  EXPECT_EQ(reply.cx, 0x1E3F);  // last cylinder 30, 63 sectors
  EXPECT_EQ(reply.dh, 15);
  EXPECT_EQ(reply.driveCount, 2);
  EXPECT_EQ(reply.floppyType, 0);

  reply = disk().getParameters(0x81);
  // The last cylinder reported is the cylinder count less two, because one cylinder is kept back:
  // 2 cylinders give 0 here, as 32 give 30 on HDD#1.
  EXPECT_EQ(reply.cx, 0x003F);
  EXPECT_EQ(reply.dh, 15);

  reply = disk().getParameters(0x00);
  EXPECT_EQ(reply.status, DiskStatus::success);
  // 4Fh is last cylinder 79, and 12h is 18 sectors per track.
  EXPECT_EQ(reply.cx, 0x4F12);
  EXPECT_EQ(reply.dh, 1);
  // Counts diskette drives here, where the calls for 80h count hard disks.
  EXPECT_EQ(reply.driveCount, 1);
  EXPECT_EQ(reply.floppyType, 4);

  // 82h follows the two configured hard disks, and 01h follows the single diskette drive.
  for (std::uint8_t drive : {std::uint8_t{0x82}, std::uint8_t{0x01}}) {
    reply = disk().getParameters(drive);
    EXPECT_EQ(reply.status, DiskStatus::invalidFunction);
    EXPECT_TRUE(reply.carry());
    EXPECT_EQ(reply.cx, 0);
  }
}

TEST_F(BiosDiskTest, HighCylinderBitsAndTranslatedHeadsArePacked) {
  // 2097152 sectors at 32 * 63 to a cylinder would be 1040 cylinders, which CHS cuts to 1024.
  // 9765625 sectors at 255 * 63 make 607 whole cylinders. Only geometry and statuses are compared,
  // so the images need no stamps.
  config_.hardDisks = {setup(test::DiskImage(dir_ / "1g.img", 2097152).path()),
                       setup(test::DiskImage(dir_ / "5g.img", 9765625).path())};
  DriveParameters reply = disk().getParameters(0x80);
  EXPECT_EQ(reply.cx, 0xFEFF);  // last cylinder 1022: CH FEh, CL bits 6-7 = 3, 63 sectors
  EXPECT_EQ(reply.dh, 31);
  reply = disk().getParameters(0x81);
  // 605 is 25Dh: 5Dh goes to CH, and the upper bits, 2, join the 63 sectors in CL as BFh.
  EXPECT_EQ(reply.cx, 0x5DBF);  // last cylinder 605
  EXPECT_EQ(reply.dh, 254);
  // CHS reaches cylinder 1023 of the 1 GiB disk, 32 heads a cylinder.
  EXPECT_EQ(disk().readSectors(chs(0x80, 1023, 31, 63, 1), buffer_).status, DiskStatus::success);
  // Cylinder 606 is the one kept back from the report, yet it can be read; 607 is past the count.
  EXPECT_EQ(disk().readSectors(chs(0x81, 606, 254, 63, 1), buffer_).status, DiskStatus::success);
  EXPECT_EQ(disk().readSectors(chs(0x81, 607, 0, 1, 1), buffer_).status,
            DiskStatus::invalidFunction);
}

TEST_F(BiosDiskTest, AnExplicitGeometryIsWhatChsFollows) {
  config_.hardDisks[0].geometry = GeometryCounts{100, 4, 17};
  const DriveParameters reply = disk().getParameters(0x80);
  EXPECT_EQ(reply.cx, packChsCx(Chs{99, 0, 17}));
  EXPECT_EQ(reply.dh, 3);
  ASSERT_EQ(disk().readSectors(chs(0x80, 1, 2, 3, 1), buffer_).status, DiskStatus::success);
  // This is LBA 104. The geometry worked out from the image size, 16 heads and 63 sectors, would
  // have led to LBA 1136 instead.
  EXPECT_EQ(load32(buffer_, 0), (1u * 4 + 2) * 17 + 2);
  EXPECT_EQ(disk().readSectors(chs(0x80, 0, 0, 18, 1), buffer_).status,
            DiskStatus::invalidFunction);
  EXPECT_EQ(disk().readSectors(chs(0x80, 100, 0, 1, 1), buffer_).status,
            DiskStatus::invalidFunction);
}

TEST_F(BiosDiskTest, ExtensionsPresentUnlessTurnedOff) {
  // HDD#2 stays mapped and reachable by CHS; only its extensions are turned off.
  config_.hardDisks[1].noExtensions = true;
  ExtensionsReply reply = disk().checkExtensions(0x80, 0x55AA);
  EXPECT_EQ(reply.status, DiskStatus::success);
  // Success is shown by the two signature bytes coming back swapped; a refusal below leaves BX as
  // passed.
  EXPECT_EQ(reply.bx, 0xAA55);
  EXPECT_EQ(reply.version, 0x30);
  EXPECT_EQ(reply.cx & 1, 1);
  for (std::uint8_t drive : {std::uint8_t{0x81}, std::uint8_t{0x00}, std::uint8_t{0x82}}) {
    reply = disk().checkExtensions(drive, 0x55AA);
    EXPECT_EQ(reply.status, DiskStatus::invalidFunction) << int{drive};
    EXPECT_EQ(reply.bx, 0x55AA) << int{drive};
  }
  // The transfers must refuse as well, not only the check, for a caller may skip the check.
  EXPECT_EQ(disk().extendedRead(0x81, 0, 1, buffer_).status, DiskStatus::invalidFunction);
  EXPECT_EQ(disk().extendedWrite(0x81, 0, 1, buffer_).status, DiskStatus::invalidFunction);
  EXPECT_EQ(disk().extendedRead(0x00, 0, 1, buffer_).status, DiskStatus::invalidFunction);
  EXPECT_EQ(stampInFile(pathOf(1), 0), 0u);
}

struct LbaCase {
  const char* name;
  std::uint64_t lba;
  std::uint16_t count;
  DiskStatus status;
  std::uint8_t done;
};

// The start is judged before the count: count 0 succeeds inside the disk but is refused at its
// end. LBA 32256 is 32 * 1008, the first sector that CHS cannot address. An LBA of 1 << 32 cut to
// 32 bits would wrongly read sector 0. For 129 blocks the status is dmaBoundary, not the
// invalidFunction of a short buffer, so the count limit comes before the buffer check.
TEST_F(BiosDiskTest, ExtendedReadsReachEverySectorAndStopAtTheEnd) {
  const LbaCase cases[] = {
      {"first", 0, 1, DiskStatus::success, 1},
      {"beyond the CHS range", 32256, 2, DiskStatus::success, 2},
      {"last", k16MiBSectors - 1, 1, DiskStatus::success, 1},
      {"128 blocks", 1000, 128, DiskStatus::success, 128},
      {"count 0", 5, 0, DiskStatus::success, 0},
      {"start at the end", k16MiBSectors, 1, DiskStatus::invalidFunction, 0},
      {"count 0 at the end", k16MiBSectors, 0, DiskStatus::invalidFunction, 0},
      {"above 32 bits", 1ull << 32, 1, DiskStatus::invalidFunction, 0},
      {"run past the end", k16MiBSectors - 1, 2, DiskStatus::unsupportedTrack, 1},
      {"129 blocks", 0, 129, DiskStatus::dmaBoundary, 0},
  };
  for (const LbaCase& c : cases) {
    store32(buffer_, 0, 0xFFFFFFFF);
    const DiskReply reply = disk().extendedRead(0x80, c.lba, c.count, buffer_);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.sectorsDone, c.done) << c.name;
    if (c.done > 0) {
      EXPECT_EQ(load32(buffer_, 0), c.lba) << c.name;
    }
  }
}

TEST_F(BiosDiskTest, ExtendedWrites) {
  store32(buffer_, 0, 0xFEED0001);
  EXPECT_EQ(disk().extendedWrite(0x80, 32767, 1, buffer_).status, DiskStatus::success);
  EXPECT_EQ(stampInFile(pathOf(0), 32767), 0xFEED0001u);
  // With the optional last argument given, the write must still succeed and land.
  EXPECT_EQ(disk().extendedWrite(0x80, 100, 1, buffer_, 2).status, DiskStatus::success);
  EXPECT_EQ(stampInFile(pathOf(0), 100), 0xFEED0001u);
  // One sector fits and the second does not, so the transfer fails part way; the next call starts
  // past the end and is refused outright.
  EXPECT_EQ(disk().extendedWrite(0x80, 32767, 2, buffer_).status, DiskStatus::unsupportedTrack);
  EXPECT_EQ(disk().extendedWrite(0x80, 32768, 1, buffer_).status, DiskStatus::invalidFunction);
  EXPECT_EQ(fs::file_size(pathOf(0)), k16MiBSectors * kSectorBytes);
}

TEST_F(BiosDiskTest, InjectedFaultsAnswerAsAFailingDrive) {
  // Faults are tied to an LBA and a direction: sector 5 fails to read, sector 7 fails to write.
  config_.hardDisks[0].faults = {{FaultKind::readSector, 5}, {FaultKind::writeSector, 7}};
  config_.floppy->faults = {{FaultKind::readSector, 1}, {FaultKind::diskChanged, 0}};
  DiskReply reply = disk().readSectors(chs(0x80, 0, 0, 3, 4), buffer_);  // LBA 2-5
  EXPECT_EQ(reply.status, DiskStatus::unsupportedTrack);
  // LBA 2, 3 and 4 are moved before the run meets the fault at 5.
  EXPECT_EQ(reply.sectorsDone, 3);
  EXPECT_EQ(disk().extendedRead(0x80, 5, 1, buffer_).status, DiskStatus::unsupportedTrack);
  // Sector 7 of the track is LBA 6, next to the bad one, and must read normally.
  EXPECT_EQ(disk().readSectors(chs(0x80, 0, 0, 7, 1), buffer_).status, DiskStatus::success);

  reply = disk().writeSectors(chs(0x80, 0, 0, 8, 1), buffer_);
  EXPECT_EQ(reply.status, DiskStatus::unsupportedTrack);
  EXPECT_EQ(reply.sectorsDone, 0);
  EXPECT_EQ(disk().extendedWrite(0x80, 7, 1, buffer_).status, DiskStatus::unsupportedTrack);

  // Sector 2 is LBA 1. The same kind of fault answers controllerFailure on a diskette and
  // unsupportedTrack on a hard disk.
  EXPECT_EQ(disk().readSectors(chs(0x00, 0, 0, 2, 1), buffer_).status,
            DiskStatus::controllerFailure);
  // The disk change is reported once, moving nothing, and the same write then succeeds. The failed
  // read before it did not use the report up.
  reply = disk().writeSectors(chs(0x00, 0, 0, 1, 1), buffer_);
  EXPECT_EQ(reply.status, DiskStatus::diskChanged);
  EXPECT_EQ(reply.sectorsDone, 0);
  EXPECT_EQ(disk().writeSectors(chs(0x00, 0, 0, 1, 1), buffer_).status, DiskStatus::success);
}

TEST_F(BiosDiskTest, AWriteThatCannotReopenTheImageIsWriteProtected) {
  std::FILE* err = std::tmpfile();
  // Filling map_ and disk_ by hand sends the map's messages to a file that can be read back;
  // disk() then uses these and does not build its own on stderr.
  map_.emplace(config_, err);
  disk_.emplace(*map_);
  // The image is renamed after the map was built. Reads still work below, while a write needs the
  // old path again and finds nothing there.
  fs::rename(pathOf(0), dir_ / "gone.img");
  const DiskReply reply = disk().writeSectors(chs(0x80, 0, 0, 1, 1), buffer_);
  EXPECT_EQ(reply.status, DiskStatus::writeProtected);
  EXPECT_TRUE(reply.carry());
  EXPECT_EQ(disk().readSectors(chs(0x80, 0, 0, 1, 1), buffer_).status, DiskStatus::success);
  // A stream that was written must be repositioned before it is read.
  std::rewind(err);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
  EXPECT_EQ(std::string(line), "kavrex: " + pathOf(0).string() + ": No such file or directory\n");
  std::fclose(err);
}

TEST_F(BiosDiskTest, ASmallerDisketteImageEndsBeforeItsFormat) {
  // 2000 sectors are fewer than the 80 * 2 * 15 = 2400 of the format, so some valid CHS addresses
  // have no data behind them.
  config_.floppy = setup(makeLbaStampedImage(dir_ / "small.img", 2000));  // read as 1.2M: 80/2/15
  EXPECT_EQ(disk().getParameters(0x00).cx, 0x4F0F);
  // 66/1/5 is LBA 1999, the image's last sector.
  EXPECT_EQ(disk().readSectors(chs(0x00, 66, 1, 5, 1), buffer_).status, DiskStatus::success);
  // 66/1/6 is LBA 2000, inside the geometry but past the image, so the answer is a failed transfer
  // and not a refused parameter.
  const DiskReply reply = disk().readSectors(chs(0x00, 66, 1, 6, 1), buffer_);
  EXPECT_EQ(reply.status, DiskStatus::controllerFailure);
  EXPECT_EQ(reply.sectorsDone, 0);
}

}  // namespace
}  // namespace kavrex::platform

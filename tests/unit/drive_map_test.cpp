// The drive map: host files behind the BIOS drive numbers, opened read-only
// and reopened (checked and locked) for the first write, a sector another
// program changed since it was read never written over, paths that hold no
// sectors, faults, the host's own disk list and the --list-drives printout.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/chs.hpp"
#include "platform/drives/drive_list.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/drives/host_disks.hpp"
#include "platform/options/platform_options.hpp"
#include "tests/support/captured_stream.hpp"
#include "tests/support/sectorless_files.hpp"
#include "tests/support/stamped_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::platform {
namespace {

namespace fs = std::filesystem;

std::uint32_t stampAt(std::span<const std::uint8_t> bytes, std::size_t sector) {
  return load32(bytes, sector * kSectorBytes);
}

using test::CapturedStream;
using test::makeLbaStampedImage;
using test::stampInFile;

DriveSpec setup(const fs::path& path) { return DriveSpec{path.string(), std::nullopt, false, {}}; }

TEST(DriveMap, NumbersLabelsSizesAndGeometry) {
  test::TempDir dir;
  CapturedStream err;
  DriveConfig config;
  config.hardDisks = {setup(makeLbaStampedImage(dir / "a.img", 32768)),
                      setup(makeLbaStampedImage(dir / "b.img", 100))};
  config.hardDisks[1].geometry = GeometryCounts{10, 2, 5};
  config.floppy = setup(makeLbaStampedImage(dir / "f.img", 2880));
  DriveMap map(config, err.file());

  ASSERT_EQ(map.drives().size(), 3u);
  const Drive* first = map.find(0x80);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->label, "HDD#1");
  EXPECT_EQ(first->sectors, 32768u);
  EXPECT_EQ(first->geometry, (GeometryCounts{31, 16, 63}));
  EXPECT_EQ(first->addressableCylinders, 32u);
  const Drive* second = map.find(0x81);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->label, "HDD#2");
  EXPECT_EQ(second->geometry, (GeometryCounts{10, 2, 5}));
  EXPECT_EQ(second->addressableCylinders, 10u);
  const Drive* floppy = map.find(0x00);
  ASSERT_NE(floppy, nullptr);
  EXPECT_EQ(floppy->label, "FD#1");
  EXPECT_TRUE(floppy->diskette);
  EXPECT_EQ(floppy->geometry, (GeometryCounts{80, 2, 18}));
  EXPECT_EQ(map.find(0x82), nullptr);
  EXPECT_EQ(map.find(0x01), nullptr);
  EXPECT_EQ(map.presentHardDisks(), 2);
  EXPECT_EQ(map.presentDiskettes(), 1);
  EXPECT_EQ(err.text(), "");
}

TEST(DriveMap, APathThatDoesNotOpenLeavesItsDriveAbsentAndIsNamedOnce) {
  test::TempDir dir;
  CapturedStream err;
  const fs::path missing = dir / "missing.img";
  DriveConfig config;
  config.hardDisks = {setup(makeLbaStampedImage(dir / "a.img", 64)), setup(missing),
                      setup(makeLbaStampedImage(dir / "c.img", 64))};
  DriveMap map(config, err.file());
  EXPECT_EQ(map.find(0x81), nullptr);
  EXPECT_NE(map.find(0x82), nullptr);  // numbers stay as given
  EXPECT_EQ(map.presentHardDisks(), 2);
  std::vector<std::uint8_t> buffer(kSectorBytes);
  EXPECT_EQ(map.read(0x81, 0, 1, buffer).error, TransferError::absent);
  EXPECT_EQ(map.write(0x81, 0, 1, buffer).error, TransferError::absent);
  EXPECT_EQ(err.text(), "kavrex: " + missing.string() + ": No such file or directory\n");
}

// Stands guard over a call that must not wait: SIGALRM ends the test
// binary (a failure) instead of letting it hang.
class NoWaitGuard {
 public:
  NoWaitGuard() { ::alarm(10); }
  ~NoWaitGuard() { ::alarm(0); }
  NoWaitGuard(const NoWaitGuard&) = delete;
  NoWaitGuard& operator=(const NoWaitGuard&) = delete;
};

// Only files and block devices hold sectors. Everything else is refused
// without an open that could wait (one of a FIFO waits for a writer), named
// once for each drive, and the drive stays absent.
TEST(DriveMap, PathsThatHoldNoSectorsAreRefusedWithoutWaiting) {
  test::TempDir dir;
  const fs::path fifo = test::makeFifo(dir / "fifo");
  const test::BoundSocket socket(dir / "socket");
  struct Case {
    fs::path path;
    std::string kind;
  };
  const std::vector<Case> cases = {{fifo, "a FIFO"},
                                   {"/dev/null", "a character device"},
                                   {dir / "socket", "a socket"},
                                   {dir.path(), "a directory"}};
  const NoWaitGuard guard;
  for (const Case& c : cases) {
    CapturedStream err;
    DriveConfig config;
    config.hardDisks = {setup(c.path)};
    config.floppy = setup(c.path);
    DriveMap map(config, err.file());
    EXPECT_EQ(map.find(0x80), nullptr) << c.kind;
    EXPECT_EQ(map.find(0x00), nullptr) << c.kind;
    const std::string line =
        "kavrex: " + c.path.string() + ": is " + c.kind + ", not a regular file or block device\n";
    EXPECT_EQ(err.text(), line + line);
  }
}

// HDD#1 a 20-sector image, a.img, whose sectors hold their LBA, in a folder
// of the test's own. A test adds faults or drives to config_ before open();
// the map says what it refuses on err_.
class DriveMapOnOneImage : public ::testing::Test {
 protected:
  DriveMapOnOneImage() { config_.hardDisks = {setup(image_)}; }

  DriveMap open() { return DriveMap(config_, err_.file()); }

  test::TempDir dir_;
  const fs::path image_ = makeLbaStampedImage(dir_ / "a.img", 20);
  DriveConfig config_;
  CapturedStream err_;
};

TEST_F(DriveMapOnOneImage, ReadsRunsAndStopsAtTheEndOfTheFile) {
  DriveMap map = open();
  std::vector<std::uint8_t> buffer(4 * kSectorBytes);

  TransferResult result = map.read(0x80, 3, 4, buffer);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.sectorsDone, 4u);
  EXPECT_EQ(stampAt(buffer, 0), 3u);
  EXPECT_EQ(stampAt(buffer, 3), 6u);

  result = map.read(0x80, 18, 4, buffer);
  EXPECT_EQ(result.error, TransferError::endOfMedium);
  EXPECT_EQ(result.sectorsDone, 2u);
  EXPECT_EQ(stampAt(buffer, 1), 19u);
  EXPECT_EQ(map.read(0x80, 20, 1, buffer).error, TransferError::endOfMedium);
}

TEST_F(DriveMapOnOneImage, WritesLandInTheFileAndNeverGrowIt) {
  DriveMap map = open();
  std::vector<std::uint8_t> buffer(2 * kSectorBytes);
  store32(buffer, 0, 0xAAAA0001);
  store32(buffer, kSectorBytes, 0xAAAA0002);

  EXPECT_TRUE(map.write(0x80, 5, 2, buffer).ok());
  EXPECT_EQ(stampInFile(image_, 5), 0xAAAA0001u);
  EXPECT_EQ(stampInFile(image_, 6), 0xAAAA0002u);

  // A run past the end writes what fits, as a real drive does, and stops.
  const TransferResult past = map.write(0x80, 19, 2, buffer);
  EXPECT_EQ(past.error, TransferError::endOfMedium);
  EXPECT_EQ(past.sectorsDone, 1u);
  EXPECT_EQ(stampInFile(image_, 19), 0xAAAA0001u);
  EXPECT_EQ(map.write(0x80, 20, 1, buffer).error, TransferError::endOfMedium);
  EXPECT_EQ(fs::file_size(image_), 20u * kSectorBytes);
}

TEST_F(DriveMapOnOneImage, OpensReadOnlyAndReopensForTheFirstWrite) {
  DriveMap map = open();
  EXPECT_FALSE(map.find(0x80)->writable);

  // The first write opens the path again: gone, it cannot, and the write
  // fails while reads go on through the file opened at the start.
  const fs::path moved = dir_ / "moved.img";
  fs::rename(image_, moved);
  std::vector<std::uint8_t> buffer(kSectorBytes);
  EXPECT_EQ(map.write(0x80, 1, 1, buffer).error, TransferError::notWritable);
  EXPECT_EQ(map.write(0x80, 2, 1, buffer).error, TransferError::notWritable);
  EXPECT_TRUE(map.read(0x80, 7, 1, buffer).ok());
  EXPECT_EQ(stampAt(buffer, 0), 7u);
  EXPECT_EQ(err_.text(), "kavrex: " + image_.string() + ": No such file or directory\n");

  fs::rename(moved, image_);
  DriveMap again = open();
  EXPECT_TRUE(again.write(0x80, 1, 1, buffer).ok());
  EXPECT_TRUE(again.find(0x80)->writable);
}

TEST_F(DriveMapOnOneImage, AReadOnlyImageRefusesWritesWithTheSystemsReason) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes to read-only files";
  fs::permissions(image_, fs::perms::owner_read);
  DriveMap map = open();
  std::vector<std::uint8_t> buffer(kSectorBytes);
  EXPECT_TRUE(map.read(0x80, 0, 1, buffer).ok());
  EXPECT_EQ(map.write(0x80, 0, 1, buffer).error, TransferError::notWritable);
  EXPECT_EQ(err_.text(), "kavrex: " + image_.string() + ": Permission denied\n");
}

// What takes the image's path between the read and the write.
struct PathSwap {
  std::string what;
  void (*swapIn)(const fs::path& path);
  std::string reason;
};

class DriveMapPathSwap : public DriveMapOnOneImage, public ::testing::WithParamInterface<PathSwap> {};

// A write goes to the file that was read. Whatever took its path since is
// refused and left as it was, and so is the file that was read: the user
// named a path, and it no longer leads to the disk the tool showed.
TEST_P(DriveMapPathSwap, AWriteToAPathThatNowLeadsElsewhereIsRefused) {
  const PathSwap& c = GetParam();
  const NoWaitGuard guard;
  DriveMap map = open();
  std::vector<std::uint8_t> buffer(kSectorBytes, 0xEE);
  ASSERT_TRUE(map.read(0x80, 1, 1, buffer).ok());

  fs::rename(image_, dir_ / "read.img");
  c.swapIn(image_);
  EXPECT_EQ(map.write(0x80, 1, 1, buffer).error, TransferError::notWritable) << c.what;
  EXPECT_EQ(map.write(0x80, 2, 1, buffer).error, TransferError::notWritable) << c.what;
  EXPECT_EQ(err_.text(), "kavrex: " + image_.string() + ": " + c.reason + "\n");
  EXPECT_EQ(stampInFile(dir_ / "read.img", 1), 1u);
  if (fs::is_regular_file(image_)) {
    EXPECT_EQ(stampInFile(image_, 1), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    DriveMap, DriveMapPathSwap,
    ::testing::Values(PathSwap{"another image", [](const fs::path& path) { makeLbaStampedImage(path, 40); },
                               "is no longer the file that was read; nothing written"},
                      PathSwap{"a FIFO", [](const fs::path& path) { test::makeFifo(path); },
                               "is a FIFO, not a regular file or block device"}));

// A drive held open for writing from before its first question is checked
// at every write: once its path leads elsewhere (another image, a FIFO that
// must not be waited on, nothing), that write and every later one are
// refused, and neither file is touched.
TEST_F(DriveMapOnOneImage, AHeldDriveWhosePathNowLeadsElsewhereTakesNoMoreWrites) {
  const std::vector<std::pair<std::string, void (*)(const fs::path&)>> swaps = {
      {"another image", [](const fs::path& path) { makeLbaStampedImage(path, 40); }},
      {"a FIFO", [](const fs::path& path) { test::makeFifo(path); }},
      {"nothing", [](const fs::path&) {}},
  };
  for (const auto& [what, swapIn] : swaps) {
    SCOPED_TRACE(what);
    makeLbaStampedImage(image_, 20);
    const std::string before = err_.text();
    DriveMap map = open();
    ASSERT_TRUE(map.prepareToWrite(0x80, true));
    std::vector<std::uint8_t> buffer(kSectorBytes, 0xEE);
    ASSERT_TRUE(map.write(0x80, 1, 1, buffer).ok());

    const fs::path read = dir_ / "read.img";
    fs::rename(image_, read);
    swapIn(image_);
    const NoWaitGuard guard;
    EXPECT_EQ(map.write(0x80, 2, 1, buffer).error, TransferError::notWritable);
    EXPECT_EQ(map.write(0x80, 3, 1, buffer).error, TransferError::notWritable);
    EXPECT_EQ(err_.text(), before + "kavrex: " + image_.string() +
                               ": is no longer the file that was read; nothing written\n");
    EXPECT_EQ(stampInFile(read, 2), 2u);
    if (fs::is_regular_file(image_)) {
      EXPECT_EQ(stampInFile(image_, 2), 2u);
    }
    fs::remove(image_);
    fs::remove(read);
  }
}

// While the map writes a file it holds an exclusive flock on it, as the
// util-linux tools do on a disk; a file another program holds locked, even
// with a shared lock (a reader that counts on the disk staying as it is),
// is not written.
TEST_F(DriveMapOnOneImage, AWriterHoldsAnExclusiveLockAndLeavesALockedFileAlone) {
  std::vector<std::uint8_t> buffer(kSectorBytes, 0xEE);
  const int other = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  for (const int held : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(held == LOCK_EX ? "exclusive" : "shared");
    ASSERT_EQ(::flock(other, held), 0);
    const std::string before = err_.text();
    DriveMap map = open();
    EXPECT_EQ(map.write(0x80, 1, 1, buffer).error, TransferError::notWritable);
    EXPECT_EQ(err_.text(), before + "kavrex: " + image_.string() +
                               ": locked by another program (or another drive of this run); "
                               "nothing written\n");
    EXPECT_EQ(stampInFile(image_, 1), 1u);
  }
  ASSERT_EQ(::flock(other, LOCK_UN), 0);
  {
    DriveMap map = open();
    EXPECT_TRUE(map.write(0x80, 1, 1, buffer).ok());
    EXPECT_TRUE(map.write(0x80, 2, 1, buffer).ok());
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    // The record lock covers the whole file and lasts past the reopen and
    // every later look at the path: a shared lock of one byte in sector 1,
    // as a reader holding a byte range takes it, is refused.
    struct flock oneByte {};
    oneByte.l_type = F_RDLCK;
    oneByte.l_whence = SEEK_SET;
    oneByte.l_start = kSectorBytes + 100;
    oneByte.l_len = 1;
    EXPECT_EQ(::fcntl(other, F_OFD_SETLK, &oneByte), -1);
  }
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock ends with the map";
  ::close(other);
}

TEST_F(DriveMapOnOneImage, InjectedFaults) {
  const fs::path diskette = makeLbaStampedImage(dir_ / "f.img", 2880);
  config_.hardDisks[0].faults = {{FaultKind::readSector, 9}, {FaultKind::writeSector, 4}};
  config_.floppy = setup(diskette);
  config_.floppy->faults = {{FaultKind::diskChanged, 0}, {FaultKind::diskChanged, 0}};
  DriveMap map = open();
  std::vector<std::uint8_t> buffer(4 * kSectorBytes);
  const std::vector<std::uint8_t> pattern(4 * kSectorBytes, 0xEE);

  TransferResult result = map.read(0x80, 7, 4, buffer);
  EXPECT_EQ(result.error, TransferError::injectedFault);
  EXPECT_EQ(result.sectorsDone, 2u);
  EXPECT_EQ(stampAt(buffer, 1), 8u);
  EXPECT_TRUE(map.read(0x80, 10, 4, buffer).ok());
  EXPECT_TRUE(map.write(0x80, 9, 1, pattern).ok());  // a read fault leaves writes alone

  // Sectors before a write fault are written, the faulty one and the rest not.
  result = map.write(0x80, 2, 4, pattern);
  EXPECT_EQ(result.error, TransferError::injectedFault);
  EXPECT_EQ(result.sectorsDone, 2u);
  EXPECT_EQ(stampInFile(image_, 3), 0xEEEEEEEEu);
  EXPECT_EQ(stampInFile(image_, 4), 4u);
  EXPECT_EQ(stampInFile(image_, 5), 5u);
  EXPECT_TRUE(map.read(0x80, 4, 1, buffer).ok());

  // Each "changed" answers one diskette write, which writes nothing.
  EXPECT_EQ(map.write(0x00, 0, 1, pattern).error, TransferError::diskChanged);
  EXPECT_EQ(map.write(0x00, 0, 1, pattern).error, TransferError::diskChanged);
  EXPECT_EQ(stampInFile(diskette, 0), 0u);
  EXPECT_TRUE(map.write(0x00, 0, 1, pattern).ok());
  EXPECT_EQ(stampInFile(diskette, 0), 0xEEEEEEEEu);
}

// Every read and write asked of the map, as it ended, in order; a moved
// map keeps recording, and an unset log nothing more.
TEST_F(DriveMapOnOneImage, TransfersAreRecordedInTheLogGiven) {
  config_.hardDisks[0].faults = {{FaultKind::writeSector, 5}};
  DriveMap first = open();
  std::vector<TransferRecord> log;
  first.recordTransfersIn(&log);
  DriveMap map = std::move(first);
  std::vector<std::uint8_t> buffer(4 * kSectorBytes);

  EXPECT_TRUE(map.read(0x80, 2, 4, buffer).ok());
  EXPECT_FALSE(map.write(0x80, 4, 2, buffer).ok());
  EXPECT_FALSE(map.read(0x81, 0, 1, buffer).ok());
  map.recordTransfersIn(nullptr);
  EXPECT_TRUE(map.read(0x80, 0, 1, buffer).ok());

  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].drive, 0x80);
  EXPECT_FALSE(log[0].write);
  EXPECT_EQ(log[0].lba, 2u);
  EXPECT_EQ(log[0].count, 4u);
  EXPECT_EQ(log[0].result.sectorsDone, 4u);
  EXPECT_TRUE(log[1].write);
  EXPECT_EQ(log[1].result.error, TransferError::injectedFault);
  EXPECT_EQ(log[1].result.sectorsDone, 1u);
  EXPECT_EQ(log[2].drive, 0x81);
  EXPECT_EQ(log[2].result.error, TransferError::absent);
}

TEST(DriveMap, DisketteImagesGetTheirFormat) {
  test::TempDir dir;
  DriveConfig config;
  config.floppy = setup(makeLbaStampedImage(dir / "f.img", 720));
  DriveMap map(config);
  EXPECT_EQ(map.find(0x00)->geometry, (GeometryCounts{40, 2, 9}));
  EXPECT_EQ(map.find(0x00)->addressableCylinders, 40u);
}

// A sysfs tree of empty entries under block/.
fs::path fakeSysfs(const test::TempDir& dir, const std::vector<std::string>& names) {
  const fs::path root = dir / "sys";
  fs::create_directories(root / "block");
  for (const std::string& name : names) fs::create_directory(root / "block" / name);
  return root;
}

TEST(HostDisks, WholeDisksInKernelOrderWithoutVirtualAndOpticalDevices) {
  test::TempDir dir;
  const fs::path root =
      fakeSysfs(dir, {"sdb", "loop0", "sdaa", "ram0", "zram0", "dm-0", "md127", "sr0", "fd0", "sda",
                      "sdz", "nvme10n1", "nvme2n1", "vda", "cciss!c0d0", "loop12"});
  EXPECT_EQ(hostDiskNames(root), (std::vector<std::string>{"cciss!c0d0", "nvme2n1", "nvme10n1",
                                                          "sda", "sdb", "sdz", "sdaa", "vda"}));
  EXPECT_EQ(hostDiskPaths(root),
            (std::vector<std::string>{"/dev/cciss/c0d0", "/dev/nvme2n1", "/dev/nvme10n1",
                                      "/dev/sda", "/dev/sdb", "/dev/sdz", "/dev/sdaa", "/dev/vda"}));
  EXPECT_TRUE(hostHasFloppy(root));
}

TEST(HostDisks, AtMostEightAndNoneWithoutTheList) {
  test::TempDir dir;
  std::vector<std::string> names;
  for (char letter = 'a'; letter <= 'j'; ++letter) names.push_back(std::string("sd") + letter);
  const fs::path root = fakeSysfs(dir, names);
  const auto paths = hostDiskPaths(root);
  ASSERT_EQ(paths.size(), 8u);
  EXPECT_EQ(paths.back(), "/dev/sdh");
  EXPECT_FALSE(hostHasFloppy(root));
  EXPECT_TRUE(hostDiskPaths(dir / "nowhere").empty());
}

// One int13_dev8N entry of the kernel's EDD folder; an empty value leaves
// its file out.
struct EddEntry {
  std::string name;
  std::string signature;  // as the kernel writes it: "0x1234abcd"
  std::string lastCylinder, lastHead, sectorsPerTrack;
};

void addEdd(const fs::path& root, const EddEntry& entry) {
  const fs::path folder = root / "firmware" / "edd" / entry.name;
  fs::create_directories(folder);
  const std::pair<const char*, const std::string*> files[] = {
      {"mbr_signature", &entry.signature},
      {"legacy_max_cylinder", &entry.lastCylinder},
      {"legacy_max_head", &entry.lastHead},
      {"legacy_sectors_per_track", &entry.sectorsPerTrack},
  };
  for (const auto& [file, value] : files) {
    if (!value->empty()) std::ofstream(folder / file) << *value << "\n";
  }
}

TEST(HostDisks, TheBiosGeometryOfTheOneEddEntryWithTheDisksSignature) {
  test::TempDir dir;
  const fs::path root = fakeSysfs(dir, {});
  addEdd(root, {"int13_dev80", "0x1234abcd", "1023", "254", "63"});
  addEdd(root, {"int13_dev81", "0xcafe0001", "519", "63", "63"});
  addEdd(root, {"int13_dev82", "0xcafe0002", "10", "15", "63"});
  addEdd(root, {"int13_dev83", "0xcafe0002", "20", "15", "63"});   // the same signature twice
  addEdd(root, {"int13_dev84", "0xcafe0003", "10", "15", ""});     // no 08h answer kept
  addEdd(root, {"int13_dev85", "0xcafe0004", "10", "15", "0"});    // an unusable one
  addEdd(root, {"int13_dev86", "0x00000000", "10", "15", "63"});   // what blank disks share
  addEdd(root, {"other", "0xcafe0005", "10", "15", "63"});

  EXPECT_EQ(eddGeometry(root, 0x1234ABCD), (EddGeometry{"int13_dev80", GeometryCounts{1024, 255, 63}}));
  EXPECT_EQ(eddGeometry(root, 0xCAFE0001), (EddGeometry{"int13_dev81", GeometryCounts{520, 64, 63}}));
  for (const std::uint32_t signature : {0xCAFE0002u, 0xCAFE0003u, 0xCAFE0004u, 0u, 0xCAFE0005u,
                                        0x99999999u}) {
    EXPECT_EQ(eddGeometry(root, signature), std::nullopt) << std::hex << signature;
  }
  EXPECT_EQ(eddGeometry(dir / "nowhere", 0x1234ABCD), std::nullopt);
}

PlatformOptions optionsFor(const std::vector<std::string>& words) {
  std::vector<const char*> args;
  for (const std::string& word : words) args.push_back(word.c_str());
  return std::get<CommandLine>(splitCommandLine(args)).platform;
}

TEST(DriveMapFromOptions, NamedImagesKeepTheHostsDisksAway) {
  test::TempDir dir;
  const fs::path root = fakeSysfs(dir, {"fd0"});
  const fs::path image = makeLbaStampedImage(dir / "a.img", 64);
  CapturedStream err;
  // A: stays empty although the host lists fd0: an image run never reaches
  // for a real drive.
  DriveMap map = DriveMap::fromOptions(
      optionsFor({"--hdd", image.string(), "--sysfs-root", root.string()}), err.file());
  ASSERT_EQ(map.drives().size(), 1u);
  EXPECT_EQ(map.drives()[0].setup.path, image.string());
  EXPECT_EQ(err.text(), "");
}

TEST(DriveMapFromOptions, WithoutHardDisksTheHostsListIsUsed) {
  test::TempDir dir;
  // An empty list, so that no real disk is opened; the diskette is ours.
  const fs::path root = fakeSysfs(dir, {});
  const fs::path diskette = makeLbaStampedImage(dir / "f.img", 2880);
  DriveMap map = DriveMap::fromOptions(
      optionsFor({"--sysfs-root", root.string(), "--fd", diskette.string()}), stderr);
  ASSERT_EQ(map.drives().size(), 1u);
  EXPECT_EQ(map.presentHardDisks(), 0);
  EXPECT_NE(map.find(0x00), nullptr);
}

TEST(DriveMap, ListsEveryDrive) {
  test::TempDir dir;
  CapturedStream err;
  const fs::path image = makeLbaStampedImage(dir / "a.img", 32768);
  const fs::path missing = dir / "missing.img";
  const fs::path diskette = makeLbaStampedImage(dir / "f.img", 2880);
  DriveConfig config;
  config.hardDisks = {setup(image), setup(missing)};
  config.hardDisks[0].noExtensions = true;
  config.hardDisks[0].faults = {{FaultKind::readSector, 5}};
  config.floppy = setup(diskette);
  DriveMap map(config, err.file());

  CapturedStream out;
  printDriveMap(map, out.file());
  EXPECT_EQ(out.text(),
            "80h HDD#1 " + image.string() +
                " 32768 sectors (16 MiB) C/H/S 31/16/63 by size extensions off (--no-ext) fault=read@5\n"
                "81h HDD#2 " + missing.string() + " absent\n"
                "00h FD#1  " + diskette.string() +
                " 2880 sectors (1440 KiB) C/H/S 80/2/18 by format extensions none\n");

  DriveMap empty(DriveConfig{}, err.file());
  CapturedStream none;
  printDriveMap(empty, none.file());
  EXPECT_EQ(none.text(), "no drives\n");
}

}  // namespace
}  // namespace kavrex::platform

namespace kavrex::platform {
namespace {

// A sector another program changed after this run read it is not written
// over, and the drive takes no write after that; a sector the run never
// read, or wrote itself since, is written as asked.
TEST(DriveMapLostUpdate, ASectorChangedSinceItWasReadIsNeverWrittenOver) {
  test::TempDir dir;
  CapturedStream err;
  const fs::path image = test::makeLbaStampedImage(dir / "a.img", 64);
  DriveMap map(DriveConfig{{setup(image)}, std::nullopt, {}}, err.file());
  std::vector<std::uint8_t> sector(kSectorBytes, 0xA5);
  std::vector<std::uint8_t> read(2 * kSectorBytes);

  ASSERT_TRUE(map.read(0x80, 1, 2, read).ok());
  EXPECT_TRUE(map.write(0x80, 1, 1, sector).ok()) << "unchanged since it was read";
  EXPECT_TRUE(map.write(0x80, 1, 1, sector).ok()) << "its own write is what it saw last";
  EXPECT_TRUE(map.write(0x80, 10, 1, sector).ok()) << "never read";
  EXPECT_FALSE(map.sectorChangedSinceRead());
  EXPECT_EQ(err.text(), "");

  {
    std::fstream other(image, std::ios::in | std::ios::out | std::ios::binary);
    other.seekp(2 * kSectorBytes + 100);
    other.put('X');
  }
  const TransferResult refused = map.write(0x80, 1, 2, read);
  EXPECT_EQ(refused.error, TransferError::notWritable);
  EXPECT_EQ(refused.sectorsDone, 0u);
  EXPECT_TRUE(map.sectorChangedSinceRead());
  EXPECT_EQ(err.text(), "kavrex: HDD#1 (" + image.string() +
                            "): sector 2 changed since it was read (another program?); nothing more written\n");
  EXPECT_EQ(map.write(0x80, 20, 1, sector).error, TransferError::notWritable) << "nothing more written";
  EXPECT_EQ(stampInFile(image, 1), 0xA5A5A5A5u) << "sector 1 kept the run's own write only";
  EXPECT_EQ(stampInFile(image, 20), 20u);
}

// A write that starts on a sector the run never read is checked to its
// end: a changed sector behind the unread one stops it all the same.
TEST(DriveMapLostUpdate, AWriteFromAnUnreadSectorIsCheckedToItsEnd) {
  test::TempDir dir;
  CapturedStream err;
  const fs::path image = test::makeLbaStampedImage(dir / "a.img", 64);
  DriveMap map(DriveConfig{{setup(image)}, std::nullopt, {}}, err.file());
  std::vector<std::uint8_t> read(kSectorBytes);
  ASSERT_TRUE(map.read(0x80, 6, 1, read).ok());
  {
    std::fstream other(image, std::ios::in | std::ios::out | std::ios::binary);
    other.seekp(6 * kSectorBytes + 300);
    other.put('X');
  }
  const std::vector<std::uint8_t> sectors(2 * kSectorBytes, 0xA5);
  EXPECT_EQ(map.write(0x80, 5, 2, sectors).error, TransferError::notWritable);
  EXPECT_EQ(stampInFile(image, 5), 5u) << "nothing of the write";
  EXPECT_EQ(err.text(), "kavrex: HDD#1 (" + image.string() +
                            "): sector 6 changed since it was read (another program?); nothing more written\n");
}

}  // namespace
}  // namespace kavrex::platform

namespace kavrex::platform {
namespace {

// Every failed read and write is kept, in order, with whether the map said
// why: a refused write yes, an injected fault or the end of the file no
// (the caller says those); a "diskette changed" answer is no failure.
TEST(DriveMapFailedTransfers, EachIsKeptWithWhetherTheMapSaidWhy) {
  test::TempDir dir;
  CapturedStream err;
  const fs::path image = test::makeLbaStampedImage(dir / "a.img", 64);
  DriveSpec disk = setup(image);
  disk.faults = {{FaultKind::readSector, 3}, {FaultKind::writeSector, 5}};
  DriveSpec floppy = setup(test::makeLbaStampedImage(dir / "f.img", 2880));
  floppy.faults = {{FaultKind::diskChanged, 0}};
  DriveMap map(DriveConfig{{disk}, floppy, {}}, err.file());
  std::vector<std::uint8_t> sectors(4 * kSectorBytes, 0xA5);

  EXPECT_TRUE(map.read(0x80, 8, 2, sectors).ok());
  EXPECT_FALSE(map.read(0x80, 1, 4, sectors).ok());
  EXPECT_FALSE(map.write(0x80, 4, 2, sectors).ok());
  EXPECT_FALSE(map.write(0x80, 62, 4, sectors).ok());
  EXPECT_EQ(map.write(0x00, 0, 1, sectors).error, TransferError::diskChanged);
  EXPECT_TRUE(map.write(0x00, 0, 1, sectors).ok()) << "written again";
  {
    std::fstream other(image, std::ios::in | std::ios::out | std::ios::binary);
    other.seekp(kSectorBytes + 100);
    other.put('X');
  }
  EXPECT_FALSE(map.write(0x80, 1, 1, sectors).ok());

  struct Expected {
    bool write;
    std::uint64_t lba;
    std::uint32_t sectorsDone;
    TransferError error;
    bool said;
  };
  const std::vector<Expected> expected = {
      {false, 1, 2, TransferError::injectedFault, false},
      {true, 4, 1, TransferError::injectedFault, false},
      {true, 62, 2, TransferError::endOfMedium, false},
      {true, 1, 0, TransferError::notWritable, true},
  };
  const std::vector<FailedTransfer>& failed = map.failedTransfers();
  ASSERT_EQ(failed.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(failed[k].transfer.drive, 0x80);
    EXPECT_EQ(failed[k].transfer.write, expected[k].write);
    EXPECT_EQ(failed[k].transfer.lba, expected[k].lba);
    EXPECT_EQ(failed[k].transfer.result.sectorsDone, expected[k].sectorsDone);
    EXPECT_EQ(failed[k].transfer.result.error, expected[k].error);
    EXPECT_EQ(failed[k].said, expected[k].said);
  }
  EXPECT_NE(err.text().find("sector 1 changed since it was read"), std::string::npos) << err.text();
}

}  // namespace
}  // namespace kavrex::platform

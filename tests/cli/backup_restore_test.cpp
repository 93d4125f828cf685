// tofile and tohdd end to end: the real binary on an image that sfdisk
// partitioned, answers on standard input, and the whole image compared byte
// for byte with what it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/install_cli.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/loop_device.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kImageSectors = 131072;  // 64 MiB
// sfdisk records C/H/S for 255 heads and 63 sectors on an image file; the
// drive is given the same geometry, so that reads by the recorded C/H/S land
// where sfdisk meant them.
constexpr const char* kGeometry = "8,255,63";
// Logical partitions on 1 MiB boundaries: their tables lie at no head 0,
// sector 1.
constexpr const char* kLayout =
    "label: dos\n"
    "2048,30000,6,*\n"
    "32768,90000,5\n"
    "34816,20000,83\n"
    "57344,,7\n";
// The tables sfdisk wrote for kLayout: the MBR and the two extended tables.
constexpr std::uint64_t kTableLbas[] = {0, 32768, 55296};

// The first track with something in every sector, as an installed boot
// manager leaves it.
DiskImage partitionedDisk(const TempDir& dir) {
  DiskImage disk(dir / "disk.img", kImageSectors);
  partitionWithSfdisk(disk.path(), kLayout);
  for (std::uint64_t lba = 1; lba < 63; ++lba) {
    disk.writeSector(lba, Bytes(kSectorBytes, static_cast<std::uint8_t>(0x40 + lba)));
  }
  return disk;
}

// What a mishap leaves: other bytes in the MBR, the extended tables and the
// rest of the first track.
void damage(DiskImage& disk) {
  for (const std::uint64_t lba : kTableLbas) disk.writeSector(lba, Bytes(kSectorBytes, 0xE5));
  for (std::uint64_t lba = 1; lba < 63; ++lba) disk.writeSector(lba, Bytes(kSectorBytes, 0xF6));
}

KavrexResult kavrexOn(const TempDir& dir, const DiskImage& disk, std::vector<std::string> words,
                      std::string answers) {
  KavrexRun run;
  run.args = {"--hdd", disk.path().string(), "--geometry", kGeometry};
  run.args.insert(run.args.end(), words.begin(), words.end());
  run.input = std::move(answers);
  run.workingDir = dir.path();
  return runKavrexWith(run);
}

std::string yes(int answers) {
  std::string text;
  for (int i = 0; i < answers; ++i) text += "y\n";
  return text;
}

TEST(BackupRestoreCli, TofileThenDamageThenTohddGivesTheDiskBack) {
  TempDir dir;
  DiskImage disk = partitionedDisk(dir);
  const Bytes before = contentsOf(disk.path());
  const std::string table = sfdiskDump(disk.path());

  const KavrexResult saved = kavrexOn(dir, disk, {"tofile", "disk.bak"}, yes(1));
  ASSERT_EQ(saved.exitCode, 0) << saved.out << saved.err;
  EXPECT_EQ(fs::file_size(dir / "disk.bak"), 32u + 528u * (3 + 62));
  EXPECT_EQ(contentsOf(disk.path()), before) << "tofile wrote to the disk";

  damage(disk);
  const KavrexResult restored = kavrexOn(dir, disk, {"tohdd", "disk.bak"}, yes(5));
  EXPECT_EQ(restored.exitCode, 0) << restored.out << restored.err;
  EXPECT_NE(restored.out.find(" restore extension partition tables ?  Y/N ? "), std::string::npos);
  EXPECT_EQ(restored.err, "");
  EXPECT_TRUE(contentsOf(disk.path()) == before) << restored.out;
  EXPECT_EQ(sfdiskDump(disk.path()), table);
}

// The copy a restore makes is a backup of its own: restored, it undoes the
// restore.
TEST(BackupRestoreCli, CopyOfARestoreUndoesIt) {
  TempDir dir;
  DiskImage disk = partitionedDisk(dir);
  ASSERT_EQ(kavrexOn(dir, disk, {"tofile", "disk.bak"}, yes(1)).exitCode, 0);
  damage(disk);
  const Bytes damaged = contentsOf(disk.path());

  const KavrexResult restored =
      kavrexOn(dir, disk, {"tohdd", "disk.bak", "bu=before.bak"}, yes(5));
  ASSERT_EQ(restored.exitCode, 0) << restored.out;
  EXPECT_EQ(fs::file_size(dir / "before.bak"), fs::file_size(dir / "disk.bak"));

  const KavrexResult undone = kavrexOn(dir, disk, {"tohdd", "before.bak"}, yes(6));
  EXPECT_EQ(undone.exitCode, 0) << undone.out;
  EXPECT_TRUE(contentsOf(disk.path()) == damaged) << undone.out;
}

// The copy an install makes brings the disk back as it was before the
// install: boot code, table and the first track.
TEST(BackupRestoreCli, CopyOfAV2InstallUndoesIt) {
  TempDir dir;
  DiskImage disk = partitionedDisk(dir);
  const Bytes before = contentsOf(disk.path());

  const KavrexResult installed = kavrexOn(dir, disk, {"inst", "bu=install.bak"}, yes(4));
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  ASSERT_FALSE(contentsOf(disk.path()) == before);
  EXPECT_EQ(fs::file_size(dir / "install.bak"), 7424u);

  const KavrexResult undone = kavrexOn(dir, disk, {"tohdd", "install.bak"}, yes(4));
  EXPECT_EQ(undone.exitCode, 0) << undone.out << undone.err;
  EXPECT_NE(undone.out.find(" restore MBR ?  Y/N ?  restore extraMBR sectors ?  Y/N ? "),
            std::string::npos)
      << undone.out;
  EXPECT_TRUE(contentsOf(disk.path()) == before) << undone.out;
}

// On a host disk the kernel learns the restored tables at once: a disk with
// one partition, restored from the backup of a disk with two, shows the
// second.
TEST(BackupRestoreCli, RestoreToAHostDiskMakesTheKernelRereadItsTables) {
  TempDir dir;
  const DiskImage two(dir / "two.img", 16384);
  partitionWithSfdisk(two.path(), "label: dos\n2048,8192,83\n10240,,83\n");
  const DiskImage one(dir / "one.img", 16384);
  partitionWithSfdisk(one.path(), "label: dos\n2048,8192,83\n");
  std::string whyNot;
  std::optional<LoopDevice> loop = LoopDevice::attach(one.path(), whyNot);
  if (!loop) GTEST_SKIP() << whyNot;

  KavrexRun save;
  save.args = {"--hdd", two.path().string(), "tofile", "two.bak"};
  save.input = yes(1);
  save.workingDir = dir.path();
  ASSERT_EQ(runKavrexWith(save).exitCode, 0);

  KavrexRun restore;
  restore.args = {"--hdd", loop->path().string(), "tohdd", "two.bak"};
  restore.input = yes(4);
  restore.workingDir = dir.path();
  const KavrexResult restored = runKavrexWith(restore);
  EXPECT_EQ(restored.exitCode, 0) << restored.out << restored.err;
  EXPECT_EQ(restored.err, "");
  EXPECT_EQ(one.readSector(0), two.readSector(0));
  if (!loop->kernelReadsTables()) GTEST_SKIP() << "this kernel reads no DOS partition tables";
  const std::string name = loop->path().filename().string();
  EXPECT_TRUE(fs::exists(fs::path("/sys/block") / name / (name + "p2")));
}

}  // namespace
}  // namespace kavrex::test

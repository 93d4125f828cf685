// Installs never destroy what they do not own: a disk whose sector 1 is no
// partition table (a file system made on the whole disk, or nothing at all)
// is refused by V1 and V2 alike; V2 also refuses a GPT, whose header and
// entries lie in the sectors it writes, and a partition that starts there.
// Each refusal comes before any question, and the disk stays as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/install_cli.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

constexpr std::uint64_t kHardDiskSectors = 16384;  // 8 MiB

TEST(InstallRefusals, DisksThatAnInstallWouldDamageAreLeftAsTheyWere) {
  struct Case {
    const char* name;
    void (*make)(DiskImage&);
    std::vector<std::string> iplTypes;
    std::string out;
  };
  const Case cases[] = {
      {"whole-disk FAT", [](DiskImage& disk) { formatWholeDiskFat(disk); }, {"V1", "V2"},
       " HDD#1 sector 1 is the boot sector of a file system (FAT), not a partition table: not installed.\n"},
      {"whole-disk NTFS", [](DiskImage& disk) { formatNtfs(disk, 0, disk.sectors()); }, {"V1", "V2"},
       " HDD#1 sector 1 is the boot sector of a file system (NTFS), not a partition table: not installed.\n"},
      {"blank", [](DiskImage&) {}, {"V1", "V2"},
       " HDD#1 sector 1 holds no partition table (no 55h AAh): not installed.\n"},
      {"GPT", [](DiskImage& disk) { partitionWithSfdisk(disk.path(), "label: gpt\n2048,8192,L\n"); }, {"V2"},
       " HDD#1 has a GPT, whose header and entries lie in the sectors V2 writes: not installed.\n"},
      {"partition in the boot area",
       [](DiskImage& disk) { disk.setPrimary(1, PrimarySpec{.type = 0x83, .startLba = 8, .sizeSectors = 2000}); },
       {"V2"}, " HDD#1 partition 2 starts at LBA 8, inside the sectors V2 writes: not installed.\n"},
      // The last sector V2 writes.
      {"partition at the boot area's last sector",
       [](DiskImage& disk) { disk.setPrimary(0, PrimarySpec{.type = 0x06, .startLba = 13, .sizeSectors = 2000}); },
       {"V2"}, " HDD#1 partition 1 starts at LBA 13, inside the sectors V2 writes: not installed.\n"},
      // A protective entry whose header was lost still marks a GPT disk:
      // its backup header and entries at the disk's end would bring back the
      // GPT over what V2 writes.
      {"EEh entry without a GPT header",
       [](DiskImage& disk) {
         disk.setPrimary(0, PrimarySpec{.type = 0xEE, .startLba = 1,
                                        .sizeSectors = static_cast<std::uint32_t>(disk.sectors() - 1)});
       },
       {"V2"}, " HDD#1 has a GPT, whose header and entries lie in the sectors V2 writes: not installed.\n"},
  };
  for (const Case& c : cases) {
    for (const std::string& iplType : c.iplTypes) {
      SCOPED_TRACE(std::string(c.name) + " " + iplType);
      TempDir dir;
      DiskImage disk(dir / "hdd.img", kHardDiskSectors);
      c.make(disk);
      const Bytes before = contentsOf(disk.path());
      std::vector<std::string> words = {iplType, "inst"};
      if (iplType == "V2") words.push_back("bu=copy.bin");
      const KavrexResult result = runIn(dir, withDrives(words, {disk.path()}), "y\ny\ny\n");
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.out, c.out);
      EXPECT_EQ(contentsOf(disk.path()), before);
      EXPECT_FALSE(std::filesystem::exists(dir / "copy.bin"));
    }
  }
}

// The boot area ends at LBA 13: a partition that starts right behind it is
// installed beside, and its first sector stays as it was.
TEST(InstallRefusals, APartitionRightBehindTheBootAreaIsNoObstacle) {
  TempDir dir;
  DiskImage disk(dir / "hdd.img", kHardDiskSectors);
  disk.setPrimary(0, PrimarySpec{.type = 0x06, .startLba = 14, .sizeSectors = 2000});
  disk.writeSector(14, Bytes(kSectorBytes, 0x5A));
  const KavrexResult result = runIn(dir, withDrives({"inst"}, {disk.path()}), "y\ny\n");
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_EQ(disk.readSector(14), Bytes(kSectorBytes, 0x5A));
}

}  // namespace
}  // namespace kavrex::test

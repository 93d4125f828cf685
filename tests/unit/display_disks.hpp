#pragma once
// Hard-disk images for the disk forms of view, viewall and dump, and the
// displays they must give. Built by the image builder on 16 heads and 63
// sectors, the geometry the tool gives an image of this size, so that the
// scan's reads by C/H/S hit the recorded tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/partition_entry.hpp"
#include "platform/drives/drive_map.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {

// The disk forms' tests: HDD#1 is disk1.img in the test's temporary folder,
// HDD#2, where a test has one, disk2.img; a test writes the images there.
class DisplayDiskTest : public ::testing::Test {
 protected:
  // HDD#1 alone, with the faults given.
  platform::DriveConfig disks(std::vector<platform::Fault> faults = {}) const {
    platform::DriveSpec disk;
    disk.path = (dir / "disk1.img").string();
    disk.faults = std::move(faults);
    platform::DriveConfig config;
    config.hardDisks.push_back(std::move(disk));
    return config;
  }

  // HDD#1 and HDD#2.
  platform::DriveConfig twoDisks() const {
    platform::DriveConfig config = disks();
    platform::DriveSpec second;
    second.path = (dir / "disk2.img").string();
    config.hardDisks.push_back(std::move(second));
    return config;
  }

  TempDir dir;
};

// 1008 sectors a cylinder.
inline constexpr std::uint64_t kDisplayDiskSectors = 30 * 1008;

// Writes the boot flag byte of MBR entry `index` as it stands, beyond what
// the image builder's active/inactive gives.
inline void setMbrBootFlag(DiskImage& image, std::size_t index, std::uint8_t flag) {
  std::vector<std::uint8_t> mbr = image.readSector(0);
  mbr.at(kPartitionTableOffset + index * kPartitionEntryBytes) = flag;
  image.writeSector(0, mbr);
}

// 30 cylinders: an active FAT partition on cylinders 0-9, an extended
// partition on 10-19 with two logical drives (tables at 10/0/1 and 15/0/1),
// an entry of type 0Fh with boot flag 01h on 20-29 whose first sector holds
// a table with a logical drive (never to be followed), an empty entry.
inline DiskImage extendedDisplayDisk(const std::filesystem::path& path) {
  DiskImage image(path, kDisplayDiskSectors);
  image.setPrimary(0, {.type = 0x06, .startLba = 63, .sizeSectors = 10017, .active = true});
  const std::array<LogicalSpec, 2> logicals = {{{.type = 0x07, .sizeSectors = 4977},
                                                {.type = 0x83, .sizeSectors = 4977}}};
  image.setExtended(1, {.startLba = 10080, .sizeSectors = 10080}, logicals);
  const std::array<LogicalSpec, 1> unfollowed = {{{.type = 0x83, .sizeSectors = 1000}}};
  image.setExtended(2, {.startLba = 20160, .sizeSectors = 10080, .type = 0x0F}, unfollowed);
  setMbrBootFlag(image, 2, 0x01);
  return image;
}

// The tables of extendedDisplayDisk, where the dump finds them.
inline constexpr std::array<std::uint64_t, 3> kExtendedDisplayDiskTables = {0, 10080, 15120};

inline constexpr const char* kExtendedDisplayDiskView =
    "HDD#1\n"
    " # ID A  Cyl Hed Sec Cyl Hed Sec      Bgn( Mega)       Size( Mega)\n"
    " 1 06 A    0   1  1    9  15 63        63(    0)      10017(    4) FAT>=32M\n"
    " 2 05     10   0  1   19  15 63     10080(    4)      10080(    4) Extension\n"
    " 3 0F 01   20   0  1   29  15 63     20160(    9)      10080(    4) FAT16(LBA)\n"
    " 4 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
    " 5 07     10   1  1   14  15 63     10143(    4)       4977(    2) HPFS,NTFS\n"
    " 6 83     15   1  1   19  15 63     15183(    7)       4977(    2) Linux extfs\n";

inline constexpr const char* kExtendedDisplayDiskViewAll =
    "HDD#1\n"
    "HDD0mbr  C/H/S=0/0/1 LBA=0(0M) \n"
    " # ID A  Cyl Hed Sec Cyl Hed Sec      Bgn( Mega)       Size( Mega)\n"
    " 1 06 A    0   1  1    9  15 63        63(    0)      10017(    4) FAT>=32M\n"
    " 2 05     10   0  1   19  15 63     10080(    4)      10080(    4) Extension\n"
    " 3 0F 01   20   0  1   29  15 63     20160(    9)      10080(    4) FAT16(LBA)\n"
    " 4 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
    "HDD0ext  C/H/S=10/0/1 LBA=10080(4M) \n"
    " # ID A  Cyl Hed Sec Cyl Hed Sec      Bgn( Mega)       Size( Mega)\n"
    " 1 07     10   1  1   14  15 63        63(    0)       4977(    2) HPFS,NTFS\n"
    " 2 05     15   0  1   19  15 63      5040(    2)       5040(    2) Extension\n"
    " 3 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
    " 4 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
    "HDD0ext  C/H/S=15/0/1 LBA=15120(7M) \n"
    " # ID A  Cyl Hed Sec Cyl Hed Sec      Bgn( Mega)       Size( Mega)\n"
    " 1 83     15   1  1   19  15 63        63(    0)       4977(    2) Linux extfs\n"
    " 2 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
    " 3 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n"
    " 4 00      0   0  0    0   0  0         0(    0)          0(    0) Empty\n";

// What view and viewall of extendedDisplayDisk say last, after the table
// and any line on what the list leaves out: the entry of type 0Fh.
inline constexpr const char* kExtendedDisplayDiskNote =
    " entry 3 type 0F: the boot menu lists no logical drive inside it, as it follows type 05 only.\n";

// A chain of `tables` partition-table sectors: the MBR and tables - 1
// logical drives of one track each behind their tables, in an extended
// partition of the MBR entry type given (05h the scan follows, 0Fh not).
// The extended partition ends on a cylinder boundary (so the drive keeps
// 16 heads and 63 sectors) and holds room for 40 of them at least.
inline DiskImage chainDisplayDisk(const std::filesystem::path& path, std::size_t tables,
                                  std::uint8_t extendedType = kPartitionTypeExtended) {
  DiskImage image(path, kDisplayDiskSectors);
  const std::vector<LogicalSpec> logicals(tables - 1, LogicalSpec{.type = 0x83, .sizeSectors = 63});
  constexpr std::size_t kCylinder = 1008;
  const std::size_t cylinders = (126 * std::max<std::size_t>(tables, 40) + kCylinder - 1) / kCylinder;
  const auto extendedSectors = static_cast<std::uint32_t>(cylinders * kCylinder);
  image.setExtended(0, {.startLba = 1008, .sizeSectors = extendedSectors, .type = extendedType}, logicals);
  return image;
}

// Entry 2 of the extended table at `tableLba` made a link back to the table
// at `targetLba` of the extended partition that starts at `extendedLba`: a
// chain that loops (onto itself when the two tables are one).
inline void linkTableBack(DiskImage& image, std::uint64_t tableLba, std::uint64_t targetLba,
                          std::uint64_t extendedLba) {
  std::vector<std::uint8_t> table = image.readSector(tableLba);
  PartitionEntry link;
  link.type = kPartitionTypeExtended;
  link.start = image.chsOf(targetLba);
  link.end = image.chsOf(targetLba + 62);
  link.startLba = static_cast<std::uint32_t>(targetLba - extendedLba);
  link.sizeSectors = 63;
  storePartitionEntry(table, 1, link);
  image.writeSector(tableLba, table);
}

// The whole file's bytes, to show that a command left an image as it was.
inline std::vector<char> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kavrex::test

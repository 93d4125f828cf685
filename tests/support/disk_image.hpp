#pragma once
// Disk images for tests: a sparse file of whole sectors whose partition
// tables carry C/H/S values that follow the image's geometry, so that a CHS
// read of a recorded start address hits the partition's first sector.
//
// The default geometry, 16 heads and 63 sectors per track, is what SeaBIOS
// under QEMU (and the tool's PC) reports for an image up to 504 MiB without
// a table, or for one of up to 8 GB whose first partition ends on a cylinder
// boundary: QEMU takes the BIOS heads and sectors from that entry's end
// C/H/S (platform/drives/default_geometry.cpp). For other layouts give the QEMU
// harness the geometry (QemuOptions::hardDiskGeometries).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/boot_sector.hpp"
#include "common/chs.hpp"

namespace kavrex::test {

struct ImageGeometry {
  std::uint32_t heads = 16;            // 1-256
  std::uint32_t sectorsPerTrack = 63;  // 1-63
};

struct PrimarySpec {
  std::uint8_t type = 0x06;
  std::uint32_t startLba = 0;
  std::uint32_t sizeSectors = 0;
  bool active = false;
};

struct ExtendedSpec {
  std::uint32_t startLba = 0;
  std::uint32_t sizeSectors = 0;
  std::uint8_t type = 0x05;  // the link type; another value builds a table nobody should follow
};

// A logical drive: its extended table sector, then after a gap the partition.
// The first table sits at the extended partition's start, each further one
// right behind the previous partition.
struct LogicalSpec {
  std::uint8_t type = 0x06;
  std::uint32_t sizeSectors = 0;
  std::uint32_t gapSectors = 0;  // from its table sector to its start; 0: one track
  bool active = false;
};

// Where a logical drive ended up, as absolute LBAs.
struct LogicalPlacement {
  std::uint64_t tableLba = 0;
  std::uint64_t startLba = 0;
};

class DiskImage {
 public:
  // Creates (or empties) a sparse image of `sectors` sectors.
  DiskImage(std::filesystem::path path, std::uint64_t sectors, ImageGeometry geometry = {});
  ~DiskImage();
  DiskImage(DiskImage&& other) noexcept;
  DiskImage& operator=(DiskImage&& other) noexcept;
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t sectors() const { return sectors_; }
  const ImageGeometry& geometry() const { return geometry_; }

  // The C/H/S of an LBA on this geometry; beyond cylinder 1023 the value
  // that marks "beyond reach": cylinder 1023, last head, last sector.
  Chs chsOf(std::uint64_t lba) const;

  std::vector<std::uint8_t> readSector(std::uint64_t lba) const;
  std::vector<std::uint8_t> readSectors(std::uint64_t lba, std::uint32_t count) const;
  // Writes up to one sector's bytes at the sector's start; a shorter span
  // leaves the rest of the sector as it was.
  void writeSector(std::uint64_t lba, std::span<const std::uint8_t> bytes);

  // Entry `index` (0-3) of the MBR, with the boot signature.
  void setPrimary(std::size_t index, const PrimarySpec& setup);
  // Entry `index` of the MBR as an extended partition and the chain of its
  // extended tables: each table holds its partition (relative to the table)
  // and a link to the next table (relative to the extended partition).
  std::vector<LogicalPlacement> setExtended(std::size_t index, const ExtendedSpec& extended,
                                            std::span<const LogicalSpec> logicals);

  // Boot code into MBR bytes 0-445 and the signature; the table stays.
  void installMbrCode(std::span<const std::uint8_t> bootSector);
  // A boot sector at a partition's first sector, its hidden-sectors field
  // (offset 1Ch) stamped with that LBA as a FAT volume records it.
  void placeBootSector(std::uint64_t partitionLba, std::span<const std::uint8_t> bootSector);

 private:
  void writeEntry(std::uint64_t tableLba, std::size_t index, std::uint8_t bootFlag,
                  std::uint8_t type, std::uint64_t startLba, std::uint64_t sizeSectors,
                  std::uint64_t relativeTo);

  std::filesystem::path path_;
  std::uint64_t sectors_ = 0;
  ImageGeometry geometry_;
  int fd_ = -1;
};

// An MBR whose entries are given only by what QEMU reads to guess a
// geometry: the end head and sector byte (sector in bits 0-5, cylinder bits
// 8-9 above) and the size. Each starts at LBA 63.
struct EntryEnd {
  std::uint8_t head = 0;
  std::uint8_t sectorByte = 0;
  std::uint32_t sizeSectors = 1000;
  std::uint8_t type = 0x06;
};
std::vector<std::uint8_t> mbrWithEntryEnds(std::span<const EntryEnd> entries, bool signature = true);

// <build>/fixtures/<name>.bin, e.g. "fixture_mbr"; throws when missing.
std::vector<std::uint8_t> loadFixture(std::string_view name);
// The fixture partition boot sector with its bytes 24h and 40h preset.
std::vector<std::uint8_t> fixturePbr(std::uint8_t byte24 = 0x80, std::uint8_t byte40 = 0x80);

// Partitions an image with the real sfdisk from a script (sfdisk's input
// format); throws with sfdisk's output when it fails. On an image file
// sfdisk records C/H/S for 255 heads x 63 sectors, which SeaBIOS reports
// only for images above about 4 GiB: below that a loader that reads by the
// recorded C/H/S misses under QEMU.
void partitionWithSfdisk(const std::filesystem::path& image, std::string_view script);
// Partitions an image with the real fdisk from the answers to its prompts,
// one a line, with C/H/S recorded for the given heads and sectors per track
// ("fdisk -H -S"); throws with fdisk's output when it fails.
void partitionWithFdisk(const std::filesystem::path& image, std::string_view answers,
                        std::uint32_t heads, std::uint32_t sectorsPerTrack);
// The table as sfdisk reads it back ("sfdisk --dump"), to check an image
// against the real tool.
std::string sfdiskDump(const std::filesystem::path& image);

// A FAT file system made by the real mkfs.fat in a partition (12, 16 or 32
// bits; FAT16 needs at least 4085 clusters, FAT32 65525). Its boot sector
// records the partition's LBA as hidden sectors and 80h as the drive
// number, as on an installed hard-disk volume.
void formatFat(const DiskImage& image, std::uint64_t partitionLba, std::uint64_t sectors,
               int fatBits, int sectorsPerCluster = 1);
// The same with another hidden-sectors value, e.g. 0 as "mkfs.fat --offset"
// leaves it without -h: a volume whose boot sector does not know where it
// lies, and which a loader must be told by the boot manager's hand-off.
void formatFatWithHiddenSectors(const DiskImage& image, std::uint64_t partitionLba, std::uint64_t sectors,
                                int fatBits, int sectorsPerCluster, std::uint64_t hiddenSectors);
// The fixture boot sector's code put into the formatted volume at
// `partitionLba`: its jump and the code behind the FAT32 BPB replace the
// volume's own, the BPB that mkfs.fat wrote stays. The fixture then reports
// that volume's hidden sectors and drive bytes as the loader left them.
void placeFixtureCodeInVolume(DiskImage& image, std::uint64_t partitionLba);
// A FAT16 volume made by mkfs.fat (one sector a cluster) whose boot code is
// the fixture's, as above.
void formatFixtureVolume(DiskImage& image, std::uint64_t partitionLba, std::uint64_t sectors);
// A file copied into the FAT volume at `partitionLba` by the real mcopy
// (mtools), under `name` in its root folder.
void copyIntoFat(const DiskImage& image, std::uint64_t partitionLba, const std::filesystem::path& file,
                 const std::string& name);
// An NTFS file system made by the real mkntfs (Debian ntfs-3g) in a
// partition: its boot sector carries the OEM name "NTFS    ", 80h at byte
// 24h and the partition's LBA as hidden sectors.
void formatNtfs(DiskImage& image, std::uint64_t partitionLba, std::uint64_t sectors);
// The whole image formatted by the real mkfs.fat, as a USB stick without a
// partition table is: sector 1 is the volume's boot sector. (formatNtfs
// from LBA 0 over all sectors does the same for NTFS.)
void formatWholeDiskFat(const DiskImage& image);
// Whether the real sfdisk finds the image's table sound ("sfdisk --verify").
bool sfdiskVerifies(const std::filesystem::path& image);
// The boot code of the real SYSLINUX MBR (syslinux-common's mbr.bin), 440
// bytes: a plain MBR that starts the active partition, read by its LBA when
// the BIOS has INT 13h extensions. Throws when the file is missing.
std::vector<std::uint8_t> syslinuxMbrCode();
// The real SYSLINUX installed into such a partition: a boot sector that
// loads ldlinux.sys through the hidden sectors field and DL.
void installSyslinux(const DiskImage& image, std::uint64_t partitionLba);

}  // namespace kavrex::test

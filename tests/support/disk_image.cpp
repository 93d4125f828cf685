/*
 * Keeps a disk image as a sparse file and fills it with partition tables, boot code and file
 * systems, partly by its own sector writes and partly by running the real disk tools. Both work on
 * the same file: DiskImage uses an open descriptor and keeps no buffer, the tools open the path,
 * and each sees what the other wrote. The image must exist before a tool runs on it. Tables that
 * DiskImage writes itself go through writeEntry, which derives their C/H/S from the geometry. A
 * volume must be formatted before fixture code, files or SYSLINUX go into it.
 */
#include "tests/support/disk_image.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/bytes.hpp"
#include "common/partition_entry.hpp"
#include "tests/support/host_tool.hpp"

namespace kavrex::test {
namespace {

constexpr std::uint32_t kMaxChsCylinder = 1023;
constexpr std::size_t kMbrCodeBytes = kPartitionTableOffset;  // 446

// Reads errno, so call it before anything else can change that.
[[noreturn]] void failWithErrno(const std::filesystem::path& path, const std::string& what) {
  throw std::runtime_error(path.string() + ": " + what + ": " + std::strerror(errno));
}

// chsOf divides by both values, so zero must not get through. The upper bounds keep the last head
// (255) within a byte and the sector number, which counts from 1, within its six bits.
void checkGeometry(const ImageGeometry& geometry) {
  if (geometry.heads < 1 || geometry.heads > 256 || geometry.sectorsPerTrack < 1 ||
      geometry.sectorsPerTrack > 63) {
    throw std::invalid_argument("disk image geometry out of range");
  }
}

}  // namespace

DiskImage::DiskImage(std::filesystem::path path, std::uint64_t sectors, ImageGeometry geometry)
    : path_(std::move(path)), sectors_(sectors), geometry_(geometry) {
  checkGeometry(geometry_);
  // O_TRUNC drops old contents, so the image starts as all zeros. O_CLOEXEC keeps the descriptor
  // out of the programs that tests start.
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) failWithErrno(path_, "cannot create disk image");
  // Truncating to the size leaves a sparse file: no data blocks until written.
  if (::ftruncate(fd_, static_cast<off_t>(sectors_ * kSectorBytes)) != 0) {
    failWithErrno(path_, "cannot size disk image");
  }
}

DiskImage::~DiskImage() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
DiskImage::DiskImage(DiskImage&& other) noexcept
    : path_(std::move(other.path_)),
      sectors_(other.sectors_),
      geometry_(other.geometry_),
      fd_(std::exchange(other.fd_, -1)) {}

DiskImage& DiskImage::operator=(DiskImage&& other) noexcept {
  // Without this test a self-assignment would close the descriptor it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    sectors_ = other.sectors_;
    geometry_ = other.geometry_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// With 16 heads and 63 sectors a cylinder has 1008 sectors: LBA 2048 is cylinder 2 with 32 left
// over, so head 0, sector 33.
Chs DiskImage::chsOf(std::uint64_t lba) const {
  const std::uint64_t perCylinder = std::uint64_t{geometry_.heads} * geometry_.sectorsPerTrack;
  const std::uint64_t cylinder = lba / perCylinder;
  // At 16 x 63 this begins with LBA 1032192, the first sector of cylinder 1024.
  if (cylinder > kMaxChsCylinder) {
    return Chs{static_cast<std::uint16_t>(kMaxChsCylinder),
               static_cast<std::uint8_t>(geometry_.heads - 1),
               static_cast<std::uint8_t>(geometry_.sectorsPerTrack)};
  }
  const std::uint64_t inCylinder = lba % perCylinder;
  return Chs{static_cast<std::uint16_t>(cylinder),
             static_cast<std::uint8_t>(inCylinder / geometry_.sectorsPerTrack),
             static_cast<std::uint8_t>(inCylinder % geometry_.sectorsPerTrack + 1)};
}

std::vector<std::uint8_t> DiskImage::readSectors(std::uint64_t lba, std::uint32_t count) const {
  if (lba + count > sectors_) throw std::out_of_range(path_.string() + ": read beyond the image");
  std::vector<std::uint8_t> bytes(std::size_t{count} * kSectorBytes);
  // pread takes its own offset, so reads and writes share no file position that one could move for
  // the other.
  const auto done = ::pread(fd_, bytes.data(), bytes.size(), static_cast<off_t>(lba * kSectorBytes));
  if (done != static_cast<ssize_t>(bytes.size())) failWithErrno(path_, "cannot read sectors");
  return bytes;
}

std::vector<std::uint8_t> DiskImage::readSector(std::uint64_t lba) const {
  return readSectors(lba, 1);
}

void DiskImage::writeSector(std::uint64_t lba, std::span<const std::uint8_t> bytes) {
  if (lba >= sectors_) throw std::out_of_range(path_.string() + ": write beyond the image");
  if (bytes.size() > kSectorBytes) throw std::invalid_argument("more than one sector to write");
  const auto done = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(lba * kSectorBytes));
  if (done != static_cast<ssize_t>(bytes.size())) failWithErrno(path_, "cannot write sector");
}

// Changes one entry of a table sector and keeps the other bytes except the signature. `startLba`
// is absolute and the C/H/S are taken from it as such; only the stored start LBA is made relative
// to `relativeTo`: 0 for the MBR, the table's own LBA for a logical drive, the extended
// partition's start for a link.
void DiskImage::writeEntry(std::uint64_t tableLba, std::size_t index, std::uint8_t bootFlag,
                           std::uint8_t type, std::uint64_t startLba, std::uint64_t sizeSectors,
                           std::uint64_t relativeTo) {
  if (index >= kPartitionEntryCount) throw std::out_of_range("partition entry index");
  // A size of zero has no last sector, and the inclusive end computed below would fall before the
  // start.
  if (sizeSectors == 0 || startLba + sizeSectors > sectors_) {
    throw std::out_of_range(path_.string() + ": partition outside the image");
  }
  auto sector = readSector(tableLba);
  PartitionEntry entry;
  entry.bootFlag = bootFlag;
  entry.type = type;
  entry.start = chsOf(startLba);
  entry.end = chsOf(startLba + sizeSectors - 1);
  entry.startLba = static_cast<std::uint32_t>(startLba - relativeTo);
  entry.sizeSectors = static_cast<std::uint32_t>(sizeSectors);
  storePartitionEntry(sector, index, entry);
  storeBootSignature(sector);
  writeSector(tableLba, sector);
}

void DiskImage::setPrimary(std::size_t index, const PrimarySpec& setup) {
  writeEntry(0, index, setup.active ? kBootFlagActive : kBootFlagInactive, setup.type,
             setup.startLba, setup.sizeSectors, 0);
}

// Works in two passes: the first places every drive, the second writes the tables, since a table's
// link needs the position and size of the drive after it. Example at 63 sectors per track,
// extended start 2048, drives of 1000 and 500 sectors: tables at 2048 and 3111, partitions at 2111
// and 3174. The first table then holds a partition at relative 63 and a link at relative 1063 with
// size 563.
std::vector<LogicalPlacement> DiskImage::setExtended(std::size_t index,
                                                     const ExtendedSpec& extended,
                                                     std::span<const LogicalSpec> logicals) {
  writeEntry(0, index, kBootFlagInactive, extended.type, extended.startLba, extended.sizeSectors, 0);
  const std::uint64_t extendedEnd = std::uint64_t{extended.startLba} + extended.sizeSectors;

  std::vector<LogicalPlacement> placements;
  std::uint64_t tableLba = extended.startLba;
  for (const LogicalSpec& logical : logicals) {
    const std::uint32_t gap = logical.gapSectors != 0 ? logical.gapSectors : geometry_.sectorsPerTrack;
    placements.push_back({tableLba, tableLba + gap});
    // Thrown before a table of the chain is written, though the MBR entry is already in place.
    if (tableLba + gap + logical.sizeSectors > extendedEnd) {
      throw std::out_of_range(path_.string() + ": logical drive outside the extended partition");
    }
    tableLba += gap + logical.sizeSectors;
  }
  for (std::size_t i = 0; i < logicals.size(); ++i) {
    const LogicalPlacement& here = placements[i];
    // A fresh table sector: a stale link from an earlier layout must not survive.
    std::array<std::uint8_t, kSectorBytes> empty{};
    writeSector(here.tableLba, empty);
    writeEntry(here.tableLba, 0, logicals[i].active ? kBootFlagActive : kBootFlagInactive,
               logicals[i].type, here.startLba, logicals[i].sizeSectors, here.tableLba);
    // The last table gets no link; its zeroed entry 1 ends the chain.
    if (i + 1 < logicals.size()) {
      const LogicalPlacement& next = placements[i + 1];
      // A link covers the next table sector, its gap and its partition, not the rest of the chain.
      const std::uint64_t nextExtent = next.startLba - next.tableLba + logicals[i + 1].sizeSectors;
      writeEntry(here.tableLba, 1, kBootFlagInactive, kPartitionTypeExtended, next.tableLba,
                 nextExtent, extended.startLba);
    }
  }
  return placements;
}

void DiskImage::installMbrCode(std::span<const std::uint8_t> bootSector) {
  auto sector = readSector(0);
  // The cap protects the partition table, so a full 512-byte sector may be passed. Shorter code
  // leaves the bytes behind it as they were: 440 bytes of code keep bytes 440-445.
  std::copy_n(bootSector.begin(), std::min(bootSector.size(), kMbrCodeBytes), sector.begin());
  storeBootSignature(sector);
  writeSector(0, sector);
}

void DiskImage::placeBootSector(std::uint64_t partitionLba, std::span<const std::uint8_t> bootSector) {
  if (bootSector.size() != kSectorBytes) throw std::invalid_argument("boot sector is not 512 bytes");
  std::vector<std::uint8_t> sector(bootSector.begin(), bootSector.end());
  store32(sector, kBootSectorHiddenSectorsOffset, static_cast<std::uint32_t>(partitionLba));
  writeSector(partitionLba, sector);
}

namespace {

// A file that cannot be opened throws with the caller's hint; an empty one gives an empty vector.
std::vector<std::uint8_t> contentsOf(const std::filesystem::path& path, const std::string& missing) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": " + missing);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::vector<std::uint8_t> syslinuxMbrCode() {
  return contentsOf("/usr/lib/syslinux/mbr/mbr.bin", "missing (syslinux-common, scripts/setup.sh)");
}

std::vector<std::uint8_t> loadFixture(std::string_view name) {
  return contentsOf(std::filesystem::path(KAVREX_BUILD_DIR) / "fixtures" / (std::string(name) + ".bin"),
                    "fixture not built");
}

std::vector<std::uint8_t> mbrWithEntryEnds(std::span<const EntryEnd> entries, bool signature) {
  std::vector<std::uint8_t> mbr(kSectorBytes);
  for (std::size_t index = 0; index < entries.size(); ++index) {
    PartitionEntry entry;
    entry.type = entries[index].type;
    // Head 1, sector 1 is LBA 63 at 63 sectors per track, in step with the start LBA below.
    entry.start = Chs{0, 1, 1};
    entry.end = unpackChsBytes(entries[index].head, entries[index].sectorByte, 0x10);
    entry.startLba = 63;
    entry.sizeSectors = entries[index].sizeSectors;
    storePartitionEntry(mbr, index, entry);
  }
  if (signature) storeBootSignature(mbr);
  return mbr;
}

std::vector<std::uint8_t> fixturePbr(std::uint8_t byte24, std::uint8_t byte40) {
  auto sector = loadFixture("fixture_pbr");
  // at() makes a fixture too short for these offsets throw instead of being written past its end.
  sector.at(kBootSectorDosDriveOffset) = byte24;
  sector.at(kBootSectorFat32DriveOffset) = byte40;
  return sector;
}


void partitionWithSfdisk(const std::filesystem::path& image, std::string_view script) {
  // The image is a plain file, so the flags skip the in-use check and the kernel's reread of the
  // table, which concern block devices.
  runToolOrThrow("sfdisk", image, {"--quiet", "--no-reread", "--no-tell-kernel", image.string()}, script);
}

void partitionWithFdisk(const std::filesystem::path& image, std::string_view answers,
                        std::uint32_t heads, std::uint32_t sectorsPerTrack) {
  runToolOrThrow("fdisk", image,
                 {"-H", std::to_string(heads), "-S", std::to_string(sectorsPerTrack), image.string()},
                 answers);
}

std::string sfdiskDump(const std::filesystem::path& image) {
  const auto run = runTool("sfdisk", image, {"--dump", image.string()}, {});
  if (run.exitCode != 0) throw std::runtime_error(image.string() + ": sfdisk --dump failed: " + run.output);
  return run.output;
}

void formatFat(const DiskImage& image, std::uint64_t partitionLba, std::uint64_t sectors,
               int fatBits, int sectorsPerCluster) {
  formatFatWithHiddenSectors(image, partitionLba, sectors, fatBits, sectorsPerCluster, partitionLba);
}

void formatFatWithHiddenSectors(const DiskImage& image, std::uint64_t partitionLba, std::uint64_t sectors,
                                int fatBits, int sectorsPerCluster, std::uint64_t hiddenSectors) {
  // --offset counts sectors here, unlike the byte offsets that mcopy and syslinux take. The block
  // count rounds down, so an odd last sector stays outside the file system.
  runToolOrThrow("mkfs.fat", image.path(),
                 {"-F", std::to_string(fatBits), "-s", std::to_string(sectorsPerCluster),
                  "--offset=" + std::to_string(partitionLba), "-h", std::to_string(hiddenSectors), "-n",
                  "KAVREXTEST", image.path().string(),
                  std::to_string(sectors / 2)});  // mkfs.fat counts 1 KiB blocks
}

void placeFixtureCodeInVolume(DiskImage& image, std::uint64_t partitionLba) {
  const std::vector<std::uint8_t> fixture = loadFixture("fixture_pbr");
  std::vector<std::uint8_t> sector = image.readSector(partitionLba);
  constexpr std::size_t kJumpBytes = 3;
  constexpr std::size_t kFat32BpbEnd = 0x5A;
  constexpr std::size_t kSignatureOffset = 510;
  std::copy_n(fixture.begin(), kJumpBytes, sector.begin());
  // Copies bytes 5Ah-1FDh. The volume keeps its bytes 3-59h and its signature at 510. The FAT32
  // limit serves FAT16 too, whose BPB ends earlier, at 3Eh; the bytes between stay those of
  // mkfs.fat.
  std::copy(fixture.begin() + kFat32BpbEnd, fixture.begin() + kSignatureOffset, sector.begin() + kFat32BpbEnd);
  image.writeSector(partitionLba, sector);
}

void formatFixtureVolume(DiskImage& image, std::uint64_t partitionLba, std::uint64_t sectors) {
  // Formatting comes first: mkfs.fat writes the boot sector that the fixture code is then merged
  // into.
  formatFat(image, partitionLba, sectors, 16, 1);
  placeFixtureCodeInVolume(image, partitionLba);
}

void copyIntoFat(const DiskImage& image, std::uint64_t partitionLba, const std::filesystem::path& file,
                 const std::string& name) {
  // mtools takes the volume's position after "@@" in bytes: LBA 2048 becomes 1048576.
  runToolOrThrow("mcopy", image.path(),
                 {"-i", image.path().string() + "@@" + std::to_string(partitionLba * kSectorBytes), file.string(),
                  "::" + name});
}

void formatWholeDiskFat(const DiskImage& image) {
  // With no offset or size given, the file system starts at sector 0, over any partition table,
  // and mkfs.fat picks the FAT width from the size.
  runToolOrThrow("mkfs.fat", image.path(), {"-n", "KAVREXTEST", image.path().string()});
}

bool sfdiskVerifies(const std::filesystem::path& image) {
  return runTool("sfdisk", image, {"--verify", image.string()}, {}).exitCode == 0;
}

void installSyslinux(const DiskImage& image, std::uint64_t partitionLba) {
  runToolOrThrow("syslinux", image.path(),
                 {"--install", "--offset", std::to_string(partitionLba * kSectorBytes),
                  image.path().string()});
}

void formatNtfs(DiskImage& image, std::uint64_t partitionLba, std::uint64_t sectors) {
  // mkntfs formats a whole file: the volume is made beside the image and
  // copied in, its zero sectors left sparse.
  const std::filesystem::path volume = image.path().string() + ".ntfs";
  std::filesystem::remove(volume);
  { std::ofstream create(volume, std::ios::binary); }
  // resize_file needs an existing file, hence the empty one created just above; growing it adds
  // only zeros.
  std::filesystem::resize_file(volume, sectors * kSectorBytes);
  // --force is needed because mkntfs otherwise refuses a target that is no block device. Start and
  // geometry are passed since a separate file cannot show where the volume will lie.
  runToolOrThrow("mkntfs", volume,
                 {"--quick", "--force", "--quiet", "--zero-time", "--sector-size", std::to_string(kSectorBytes),
                  "--partition-start", std::to_string(partitionLba), "--heads",
                  std::to_string(image.geometry().heads), "--sectors-per-track",
                  std::to_string(image.geometry().sectorsPerTrack), volume.string(), std::to_string(sectors)});
  std::ifstream in(volume, std::ios::binary);
  std::vector<std::uint8_t> sector(kSectorBytes);
  for (std::uint64_t k = 0; k < sectors; ++k) {
    in.read(reinterpret_cast<char*>(sector.data()), static_cast<std::streamsize>(sector.size()));
    if (!in) throw std::runtime_error(volume.string() + ": mkntfs left a short volume");
    // Skipping zero sectors gives the same volume only where the image still holds zeros, as a new
    // image does; older data in the range would show through.
    if (std::any_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b != 0; })) {
      image.writeSector(partitionLba + k, sector);
    }
  }
  std::filesystem::remove(volume);
}

}  // namespace kavrex::test

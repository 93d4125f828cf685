/*
 * Makes a disk image in which each sector starts with its own number, and reads such a number back
 * from an image file, so that a test can tell which sector it has before it.
 */
#include "tests/support/stamped_image.hpp"

#include <array>
#include <fstream>
#include <stdexcept>

#include "common/bytes.hpp"
#include "common/chs.hpp"
#include "tests/support/disk_image.hpp"

namespace kavrex::test {
namespace {

constexpr std::size_t kStampBytes = 4;

}  // namespace

std::filesystem::path makeLbaStampedImage(const std::filesystem::path& path,
                                          std::uint64_t sectors) {
  DiskImage image(path, sectors);
  std::array<std::uint8_t, kStampBytes> stamp{};
  for (std::uint64_t lba = 0; lba < sectors; ++lba) {
    // The stamp keeps the low 32 bits: sector 4294967296 would be stamped 0 again.
    store32(stamp, 0, static_cast<std::uint32_t>(lba));
    image.writeSector(lba, stamp);
  }
  return image.path();
}

std::uint32_t stampInFile(const std::filesystem::path& image, std::uint64_t lba) {
  std::ifstream file(image, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(lba * kSectorBytes));
  std::array<std::uint8_t, kStampBytes> stamp{};
  // A sector beyond the file's end throws here instead of passing for stamp 0.
  if (!file.read(reinterpret_cast<char*>(stamp.data()), stamp.size())) {
    throw std::runtime_error(image.string() + ": cannot read the stamp of a sector");
  }
  return load32(stamp, 0);
}

}  // namespace kavrex::test

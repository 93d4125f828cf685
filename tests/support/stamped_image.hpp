#pragma once
// Disk images whose every sector starts with its own LBA, so that a read or
// a write shows which sector it reached.

#include <cstdint>
#include <filesystem>

namespace kavrex::test {

// Creates (or empties) the image at `path`, `sectors` sectors long, each
// sector's first four bytes holding its LBA (little-endian), the rest zero.
// Returns the path.
std::filesystem::path makeLbaStampedImage(const std::filesystem::path& path,
                                          std::uint64_t sectors);

// The first four bytes of sector `lba` of an image file, little-endian: the
// stamp, or whatever a write left there.
std::uint32_t stampInFile(const std::filesystem::path& image, std::uint64_t lba);

}  // namespace kavrex::test

#pragma once
// A disk with GRUB 2 in its MBR, as a Linux install leaves its second disk:
// grub-install --target=i386-pc onto a loop device over the image, /boot on
// an ext2 file system in the image's first partition, and a grub.cfg of
// the test's own. Only root may make it; where the host does not let the
// test, it says why, for GTEST_SKIP.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kavrex::test {

// The image must hold a DOS table whose first partition starts at
// `partitionLba` and is `partitionSectors` long, with room for GRUB's core
// image in the sectors before it. Returns false with the reason in whyNot.
bool installGrubInMbr(const std::filesystem::path& image, std::uint64_t partitionLba, std::uint64_t partitionSectors,
                      std::string_view grubCfg, const std::filesystem::path& workDir, std::string& whyNot);

}  // namespace kavrex::test

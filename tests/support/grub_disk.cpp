#include "tests/support/grub_disk.hpp"

#include <fstream>
#include <optional>

#include "tests/support/host_tool.hpp"
#include "tests/support/loop_device.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSectorBytes = 512;

void writeText(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

// grub-install finds where a partition of a loop device starts through
// udev, which a host without it (a container) lacks. So the file system
// gets a loop device of its own over the partition's sectors, named a disk
// of its own in the device map; grub-install then has the core image find
// /boot by the file system's UUID (search.fs_uuid), as at a real boot. The
// core image gets the DOS table's module too, which grub-install leaves out
// for a file system it takes for a whole disk.
bool installGrubInMbr(const fs::path& image, std::uint64_t partitionLba, std::uint64_t partitionSectors,
                      std::string_view grubCfg, const fs::path& workDir, std::string& whyNot) {
  std::optional<LoopDevice> disk = LoopDevice::attach(image, whyNot);
  if (!disk) return false;
  std::optional<LoopDevice> partition =
      LoopDevice::attachRange(image, partitionLba * kSectorBytes, partitionSectors * kSectorBytes, whyNot);
  if (!partition) return false;
  runToolOrThrow("mkfs.ext2", partition->path(), {"-q", partition->path().string()});
  const fs::path mountPoint = workDir / "grub-mnt";
  {
    std::optional<MountedFileSystem> mounted = MountedFileSystem::mount(partition->path(), mountPoint, whyNot);
    if (!mounted) return false;
    const fs::path grubDir = mountPoint / "boot" / "grub";
    fs::create_directories(grubDir);
    writeText(grubDir / "device.map", "(hd0) " + disk->path().string() + "\n(hd1) " + partition->path().string() + "\n");
    runToolOrThrow("grub-install", image,
                   {"--target=i386-pc", "--modules=part_msdos ext2",
                    "--boot-directory=" + (mountPoint / "boot").string(), disk->path().string()});
    fs::remove(grubDir / "device.map");  // the host's device names mean nothing at boot
    writeText(grubDir / "grub.cfg", grubCfg);
  }
  return true;
}

}  // namespace kavrex::test

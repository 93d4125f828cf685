#pragma once
// Host block devices for the tests that need real ones: a loop device over
// an image in the test's folder (losetup, partitions scanned), detached at
// the end, and a file system on one of its partitions mounted, or a swap
// area on one in use, for the length of a test. Only root may make them; where the host does not let
// the test, attach and mount say why, for GTEST_SKIP.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavrex::test {

class LoopDevice {
 public:
  // The device, or nullopt with the reason in whyNot.
  static std::optional<LoopDevice> attach(const std::filesystem::path& image, std::string& whyNot);
  // A device over `sizeBytes` of the image from `offsetBytes` on (one
  // partition's sectors as a disk of their own), or nullopt as attach.
  static std::optional<LoopDevice> attachRange(const std::filesystem::path& image, std::uint64_t offsetBytes,
                                               std::uint64_t sizeBytes, std::string& whyNot);
  ~LoopDevice();
  LoopDevice(LoopDevice&& other) noexcept;
  LoopDevice& operator=(LoopDevice&& other) noexcept;
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Whether the kernel found the image's partitions itself when the device
  // was made (some kernels are built without DOS partition tables).
  bool kernelReadsTables() const { return kernelReadsTables_; }
  // The node of partition `number` (from 1). Where the kernel did not read
  // the table, the partitions are made known to it with partx.
  std::filesystem::path partition(int number);

 private:
  explicit LoopDevice(std::filesystem::path path);
  static std::optional<LoopDevice> made(const std::filesystem::path& image, std::vector<std::string> options,
                                        std::string& whyNot);
  void detach() noexcept;

  std::filesystem::path path_;
  bool kernelReadsTables_ = false;
};

class MountedFileSystem {
 public:
  // Mounts `device` on `mountPoint` (made if missing), or nullopt with the
  // reason in whyNot.
  static std::optional<MountedFileSystem> mount(const std::filesystem::path& device,
                                                const std::filesystem::path& mountPoint,
                                                std::string& whyNot);
  ~MountedFileSystem();
  MountedFileSystem(MountedFileSystem&& other) noexcept;
  MountedFileSystem& operator=(MountedFileSystem&& other) noexcept;
  MountedFileSystem(const MountedFileSystem&) = delete;
  MountedFileSystem& operator=(const MountedFileSystem&) = delete;

  const std::filesystem::path& mountPoint() const { return mountPoint_; }

 private:
  explicit MountedFileSystem(std::filesystem::path mountPoint) : mountPoint_(std::move(mountPoint)) {}
  void unmount() noexcept;

  std::filesystem::path mountPoint_;
};

class ActiveSwap {
 public:
  // Makes a swap area on `device` (mkswap) and has the kernel swap to it
  // (swapon), or nullopt with the reason in whyNot.
  static std::optional<ActiveSwap> activate(const std::filesystem::path& device, std::string& whyNot);
  ~ActiveSwap();
  ActiveSwap(ActiveSwap&& other) noexcept;
  ActiveSwap& operator=(ActiveSwap&& other) noexcept;
  ActiveSwap(const ActiveSwap&) = delete;
  ActiveSwap& operator=(const ActiveSwap&) = delete;

 private:
  explicit ActiveSwap(std::filesystem::path device) : device_(std::move(device)) {}
  void deactivate() noexcept;

  std::filesystem::path device_;
};

}  // namespace kavrex::test

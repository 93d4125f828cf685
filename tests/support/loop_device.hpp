#pragma once
// Host block devices for the tests that need real ones: a loop device over
// an image in the test's folder (losetup, partitions scanned), detached at
// the end, and a file system on one of its partitions mounted, or a swap
// area on one in use, for the length of a test. Only root may make them;
// where the host does not let the test, attach, mount and activate say why,
// for GTEST_SKIP.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavrex::test {

// What a test set up on the host and the tool run that undoes it (losetup
// --detach, umount, swapoff) when the holder goes, however the test ends.
// Moved, the new holder undoes it.
class UndoAtEnd {
 public:
  UndoAtEnd(std::filesystem::path subject, std::string program, std::vector<std::string> args);
  ~UndoAtEnd();
  UndoAtEnd(UndoAtEnd&& other) noexcept;
  UndoAtEnd& operator=(UndoAtEnd&& other) noexcept;
  UndoAtEnd(const UndoAtEnd&) = delete;
  UndoAtEnd& operator=(const UndoAtEnd&) = delete;

  const std::filesystem::path& subject() const { return subject_; }

 private:
  void undo() noexcept;

  std::filesystem::path subject_;
  std::string program_;
  std::vector<std::string> args_;
};

class LoopDevice {
 public:
  // The device, or nullopt with the reason in whyNot.
  static std::optional<LoopDevice> attach(const std::filesystem::path& image, std::string& whyNot);
  // A device over `sizeBytes` of the image from `offsetBytes` on (one
  // partition's sectors as a disk of their own), or nullopt as attach.
  static std::optional<LoopDevice> attachRange(const std::filesystem::path& image, std::uint64_t offsetBytes,
                                               std::uint64_t sizeBytes, std::string& whyNot);

  const std::filesystem::path& path() const { return detach_.subject(); }
  // Whether the kernel found the image's partitions itself when the device
  // was made (some kernels are built without DOS partition tables).
  bool kernelReadsTables() const { return kernelReadsTables_; }
  // The node of partition `number` (from 1). Where the kernel did not read
  // the table, the partitions are made known to it with partx.
  std::filesystem::path partition(int number);

 private:
  explicit LoopDevice(const std::filesystem::path& path);
  static std::optional<LoopDevice> made(const std::filesystem::path& image, std::vector<std::string> options,
                                        std::string& whyNot);

  UndoAtEnd detach_;
  bool kernelReadsTables_ = false;
};

class MountedFileSystem {
 public:
  // Mounts `device` on `mountPoint` (made if missing), or nullopt with the
  // reason in whyNot.
  static std::optional<MountedFileSystem> mount(const std::filesystem::path& device,
                                                const std::filesystem::path& mountPoint,
                                                std::string& whyNot);

  const std::filesystem::path& mountPoint() const { return unmount_.subject(); }

 private:
  explicit MountedFileSystem(const std::filesystem::path& mountPoint)
      : unmount_(mountPoint, "umount", {mountPoint.string()}) {}

  UndoAtEnd unmount_;
};

class ActiveSwap {
 public:
  // Makes a swap area on `device` (mkswap) and has the kernel swap to it
  // (swapon), or nullopt with the reason in whyNot.
  static std::optional<ActiveSwap> activate(const std::filesystem::path& device, std::string& whyNot);

 private:
  explicit ActiveSwap(const std::filesystem::path& device) : swapoff_(device, "swapoff", {device.string()}) {}

  UndoAtEnd swapoff_;
};

}  // namespace kavrex::test

/*
 * Sets up loop devices, mounts and swap areas by running the host's tools, and ties each to an
 * UndoAtEnd that runs the opposite tool when its holder is destroyed. The factories run the setup
 * tool first and build the holder only after it succeeded, so a failed setup leaves nothing to
 * undo. An empty subject marks an UndoAtEnd with no work left. Holders that depend on each other
 * must go in reverse order: a mount before the loop device beneath it.
 */
#include "tests/support/loop_device.hpp"

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/host_tool.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A device node appears a moment after the kernel makes the device; far
// longer than that means it never will.
constexpr auto kNodeWait = 10s;
constexpr auto kNodePoll = 20ms;

// losetup ends the device name it prints with a newline, which would otherwise become part of the
// path.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// /sys/block/loop3/loop3p1 for partition 1 of /dev/loop3.
fs::path sysfsPartition(const fs::path& device, int number) {
  const std::string name = device.filename().string();
  return fs::path("/sys/block") / name / (name + "p" + std::to_string(number));
}

// Polls against the steady clock, so a change of the host's time neither shortens nor stretches
// the wait. Throws when the time is up.
void waitForNode(const fs::path& node) {
  const auto until = std::chrono::steady_clock::now() + kNodeWait;
  while (!fs::exists(node)) {
    if (std::chrono::steady_clock::now() >= until) {
      throw std::runtime_error(node.string() + ": the device node did not appear");
    }
    std::this_thread::sleep_for(kNodePoll);
  }
}

}  // namespace

UndoAtEnd::UndoAtEnd(fs::path subject, std::string program, std::vector<std::string> args)
    : subject_(std::move(subject)), program_(std::move(program)), args_(std::move(args)) {}

// The exchange leaves the other subject surely empty, which a plain move does not promise. Without
// that, both destructors could run the tool, and the first would detach or unmount what the new
// holder still uses.
UndoAtEnd::UndoAtEnd(UndoAtEnd&& other) noexcept
    : subject_(std::exchange(other.subject_, {})),
      program_(std::move(other.program_)),
      args_(std::move(other.args_)) {}

UndoAtEnd& UndoAtEnd::operator=(UndoAtEnd&& other) noexcept {
  if (this != &other) {
    // What this holder set up is undone first, since its subject and arguments are overwritten
    // next.
    undo();
    subject_ = std::exchange(other.subject_, {});
    program_ = std::move(other.program_);
    args_ = std::move(other.args_);
  }
  return *this;
}

UndoAtEnd::~UndoAtEnd() { undo(); }

// Runs from the destructor and the move assignment, so no exception may leave it. A tool that
// exits with an error is passed over too, as runTool only reports the code. Clearing the subject
// makes a second call do nothing.
void UndoAtEnd::undo() noexcept {
  if (subject_.empty()) return;
  try {
    runTool(program_, subject_, args_, {});
  } catch (const std::exception&) {
    // Nothing to be done at the end of a test; losetup -a, findmnt and
    // swapon --show show what stayed.
  }
  subject_.clear();
}

std::optional<LoopDevice> LoopDevice::attach(const fs::path& image, std::string& whyNot) {
  std::optional<LoopDevice> device = made(image, {"--partscan"}, whyNot);
  // Partition 1 stands for the whole table: an image without a first partition gives false even on
  // a kernel that reads such tables.
  if (device) device->kernelReadsTables_ = fs::exists(sysfsPartition(device->path(), 1));
  return device;
}

std::optional<LoopDevice> LoopDevice::attachRange(const fs::path& image, std::uint64_t offsetBytes,
                                                  std::uint64_t sizeBytes, std::string& whyNot) {
  // Both values are in bytes: a partition at sector 2048 of 512 bytes has the offset 1048576.
  return made(image, {"--offset", std::to_string(offsetBytes), "--sizelimit", std::to_string(sizeBytes)}, whyNot);
}

std::optional<LoopDevice> LoopDevice::made(const fs::path& image, std::vector<std::string> options,
                                           std::string& whyNot) {
  if (::geteuid() != 0) {
    whyNot = "only root may make loop devices";
    return std::nullopt;
  }
  std::vector<std::string> arguments = {"--find", "--show"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(image.string());
  const ToolRun run = runTool("losetup", image, arguments, {});
  if (run.exitCode != 0) {
    whyNot = "losetup cannot make a loop device here: " + trimmed(run.output);
    return std::nullopt;
  }
  // From here the returned object owns the device and detaches it.
  return LoopDevice{fs::path(trimmed(run.output))};
}

LoopDevice::LoopDevice(const fs::path& path) : detach_(path, "losetup", {"--detach", path.string()}) {}

// partx runs only for a partition sysfs does not show yet, so asking again for the same number
// just returns its node. The wait is needed in both cases, as the node can lag behind sysfs.
fs::path LoopDevice::partition(int number) {
  if (!fs::exists(sysfsPartition(path(), number))) {
    runToolOrThrow("partx", path(), {"--add", "--nr", std::to_string(number), path().string()});
  }
  fs::path node = path().string() + "p" + std::to_string(number);
  waitForNode(node);
  return node;
}

std::optional<MountedFileSystem> MountedFileSystem::mount(const fs::path& device,
                                                          const fs::path& mountPoint,
                                                          std::string& whyNot) {
  fs::create_directories(mountPoint);
  const ToolRun run = runTool("mount", device, {device.string(), mountPoint.string()}, {});
  if (run.exitCode != 0) {
    whyNot = "mount is not possible here: " + trimmed(run.output);
    return std::nullopt;
  }
  return MountedFileSystem{mountPoint};
}

std::optional<ActiveSwap> ActiveSwap::activate(const fs::path& device, std::string& whyNot) {
  // A failing mkswap throws, while a refused swapon gives nullopt, so only the latter lets the
  // test skip.
  runToolOrThrow("mkswap", device, {device.string()});
  const ToolRun run = runTool("swapon", device, {device.string()}, {});
  if (run.exitCode != 0) {
    whyNot = "swapon is not possible here: " + trimmed(run.output);
    return std::nullopt;
  }
  return ActiveSwap{device};
}

}  // namespace kavrex::test

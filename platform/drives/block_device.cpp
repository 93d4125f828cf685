#include "platform/drives/block_device.hpp"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

namespace kavrex::platform {
namespace {

namespace fs = std::filesystem;

// "8:17" as sysfs and the mount table write a device number.
std::optional<dev_t> parseDeviceNumber(const std::string& text) {
  unsigned major = 0;
  unsigned minor = 0;
  char colon = 0;
  std::istringstream in(text);
  if (!(in >> major >> colon >> minor) || colon != ':') return std::nullopt;
  return makedev(major, minor);
}

std::string deviceNumberText(dev_t device) {
  return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// A device of the disk: the disk itself (start and size 0) or a partition.
struct DiskDevice {
  dev_t device = 0;
  std::uint64_t startSector = 0;
  std::uint64_t sectors = 0;
};

std::uint64_t numberIn(const fs::path& file) {
  std::uint64_t value = 0;
  std::ifstream(file) >> value;
  return value;
}

// The disk and every partition the kernel lists for it.
std::vector<DiskDevice> devicesOfDisk(dev_t disk, const fs::path& sysfsRoot) {
  std::vector<DiskDevice> devices{DiskDevice{disk}};
  std::error_code error;
  const fs::path diskDir = sysfsRoot / "dev" / "block" / deviceNumberText(disk);
  for (const auto& entry : fs::directory_iterator(diskDir, error)) {
    if (!fs::exists(entry.path() / "partition", error)) continue;
    std::string number;
    std::ifstream(entry.path() / "dev") >> number;
    if (const auto device = parseDeviceNumber(number)) {
      devices.push_back(DiskDevice{*device, numberIn(entry.path() / "start"),
                                   numberIn(entry.path() / "size")});
    }
  }
  return devices;
}

// Is field[at] the start of an escape such as \040?
bool octalEscapeAt(const std::string& field, std::size_t at) {
  if (field[at] != '\\' || at + 3 >= field.size()) return false;
  return std::all_of(field.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                     field.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                     [](char c) { return c >= '0' && c <= '7'; });
}

// The mount table writes a space as \040, a tab as \011 and so on.
std::string unescaped(const std::string& field) {
  std::string text;
  for (std::size_t at = 0; at < field.size(); ++at) {
    if (octalEscapeAt(field, at)) {
      text += static_cast<char>(std::stoi(field.substr(at + 1, 3), nullptr, 8));
      at += 3;
    } else {
      text += field[at];
    }
  }
  return text;
}

const DiskDevice* findDevice(dev_t device, const std::vector<DiskDevice>& devices) {
  const auto found = std::find_if(devices.begin(), devices.end(),
                                  [device](const DiskDevice& d) { return d.device == device; });
  return found == devices.end() ? nullptr : &*found;
}

// A source such as /dev/sdb1 that is the node of one of the devices.
const DiskDevice* deviceOfSource(const std::string& source, const std::vector<DiskDevice>& devices) {
  struct stat status {};
  if (!source.starts_with('/') || ::stat(source.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) {
    return nullptr;
  }
  return findDevice(status.st_rdev, devices);
}

// One line: id parent major:minor root mount-point options [tags] - type source ...
std::optional<Mount> mountOfLine(const std::string& line, const std::vector<DiskDevice>& devices) {
  std::istringstream in(line);
  std::string id, parent, numberText, root, mountPoint, field;
  if (!(in >> id >> parent >> numberText >> root >> mountPoint)) return std::nullopt;
  while (in >> field && field != "-") {
  }
  std::string type, source;
  if (!(in >> type >> source)) return std::nullopt;
  source = unescaped(source);
  const auto number = parseDeviceNumber(numberText);
  const DiskDevice* device = number ? findDevice(*number, devices) : nullptr;
  if (device == nullptr) device = deviceOfSource(source, devices);
  if (device == nullptr) return std::nullopt;
  return Mount{source, unescaped(mountPoint), device->startSector, device->sectors};
}

// One line: name type size used priority, the name escaped as in the mount
// table. The header line names no device, and a swap file is no device of
// the disk (the mount of its file system is what counts).
std::optional<Mount> swapOfLine(const std::string& line, const std::vector<DiskDevice>& devices) {
  std::istringstream in(line);
  std::string name;
  if (!(in >> name)) return std::nullopt;
  name = unescaped(name);
  const DiskDevice* device = deviceOfSource(name, devices);
  if (device == nullptr) return std::nullopt;
  return Mount{name, "[swap]", device->startSector, device->sectors};
}

// Each line of the table that the reader finds on one of the devices.
using LineReader = std::optional<Mount> (*)(const std::string&, const std::vector<DiskDevice>&);

void addMountsOfTable(const fs::path& table, LineReader mountOf, const std::vector<DiskDevice>& devices,
                      std::vector<Mount>& mounts) {
  std::ifstream in(table);
  for (std::string line; std::getline(in, line);) {
    if (auto mount = mountOf(line, devices)) mounts.push_back(std::move(*mount));
  }
}

// The first line of a small kernel file, or nullopt when there is no such
// file or nothing in it (a loop device with nothing bound has no
// backing_file). Read by the system's own calls: most of the devices asked
// have no such file, and a stream costs far more to set up than a failed
// open.
std::optional<std::string> firstLineOf(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, PATH_MAX + 1> text{};  // a path and its newline
  const ssize_t got = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (got <= 0) return std::nullopt;
  const std::string_view content(text.data(), static_cast<std::size_t>(got));
  return std::string(content.substr(0, content.find('\n')));
}

}  // namespace

std::vector<Mount> mountsOnDisk(dev_t disk, const fs::path& sysfsRoot, const fs::path& mountTable,
                                const fs::path& swapTable) {
  const std::vector<DiskDevice> devices = devicesOfDisk(disk, sysfsRoot);
  std::vector<Mount> mounts;
  addMountsOfTable(mountTable, mountOfLine, devices, mounts);
  addMountsOfTable(swapTable, swapOfLine, devices, mounts);
  return mounts;
}

std::vector<dev_t> loopDevicesBacking(dev_t device, ino_t inode, const fs::path& sysfsRoot) {
  std::vector<dev_t> loops;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(sysfsRoot / "block", error)) {
    // Joined as text: a path built by parts costs more than the look.
    const std::optional<std::string> backingFile = firstLineOf(entry.path().native() + "/loop/backing_file");
    if (!backingFile) continue;
    struct stat status {};
    if (::stat(backingFile->c_str(), &status) != 0) continue;  // gone, or "(deleted)"
    if (status.st_dev != device || status.st_ino != inode) continue;
    std::string number;
    std::ifstream(entry.path() / "dev") >> number;
    if (const auto loop = parseDeviceNumber(number)) loops.push_back(*loop);
  }
  return loops;
}

RereadResult rereadPartitionTables(int fd) {
  if (::ioctl(fd, BLKRRPART) == 0) return RereadResult::done;
  return errno == EBUSY ? RereadResult::busy : RereadResult::failed;
}

}  // namespace kavrex::platform

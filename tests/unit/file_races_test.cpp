// Files that change between the tool's look at a path and its open: another
// program's file that appears after the copy file's existence test, and a
// drive's image swapped for a FIFO after its stat. The test takes the place
// of that other program: this process's own lstat and open run the change
// at the moment between the two calls.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/drives/sector_file.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/sectorless_files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/display_test_support.hpp"
#include "tool/ipl/copy_file.hpp"

namespace {

// What another program does to a path, once: after the lstat of the path
// (the look) or before its open.
struct PathChange {
  std::string path;
  std::function<void()> change;
  bool done = false;
};
PathChange* afterLook = nullptr;
PathChange* beforeOpen = nullptr;

void runOnce(PathChange* armed, const char* path) {
  if (armed == nullptr || armed->done || path == nullptr || armed->path != path) return;
  armed->done = true;
  const int saved = errno;
  armed->change();
  errno = saved;
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int openWith(const char* name, int dirFd, const char* path, int flags, mode_t mode) {
  runOnce(beforeOpen, path);
  if (dirFd == AT_FDCWD && std::string(name) == "open") {
    static const auto open = real<int (*)(const char*, int, ...)>("open");
    return open(path, flags, mode);
  }
  static const auto openat = real<int (*)(int, const char*, int, ...)>("openat");
  return openat(dirFd, path, flags, mode);
}

mode_t modeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" int lstat(const char* path, struct stat* status) {
  static const auto look = real<int (*)(const char*, struct stat*)>("lstat");
  const int result = look(path, status);
  runOnce(afterLook, path);
  return result;
}

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return openWith("open", AT_FDCWD, path, flags, mode);
}

extern "C" int openat(int dirFd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return openWith("openat", dirFd, path, flags, mode);
}

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Armed for one test's scope.
class Armed {
 public:
  Armed(PathChange*& slot, PathChange& change) : slot_(slot) { slot_ = &change; }
  ~Armed() { slot_ = nullptr; }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;

 private:
  PathChange*& slot_;
};

// Another program's file that appears after the existence test is neither
// truncated nor written: the create is exclusive, and the name is reported
// as taken.
TEST(FileRaces, AFileThatAppearsAfterTheExistenceTestIsLeftAlone) {
  TempDir dir;
  DiskImage disk(dir / "hdd.img", 16 * 63 * 8);
  const fs::path name = dir / "copy.bin";
  PathChange appears{name.string(), [&] { writeFile(name, Bytes{7, 7, 7}); }};
  const Armed armed(afterLook, appears);
  platform::DriveConfig config;
  config.hardDisks.emplace_back().path = disk.path().string();
  CommandRun run(config);

  EXPECT_FALSE(tool::OpenCopyFile(run.ctx, name.string(), 0x80).has_value());
  ASSERT_TRUE(appears.done) << "the copy file's existence test was not an lstat of its name";
  EXPECT_EQ(run.out.text(), " file '" + name.string() + "' already exist or cannot access.");
  EXPECT_EQ(readFile(name), (Bytes{7, 7, 7}));
}

// An image whose path becomes a FIFO between the stat and the open is
// refused as a FIFO: reading one would wait for a writer that never comes.
TEST(FileRaces, AnImageSwappedForAFifoAfterTheLookIsRefused) {
  for (const platform::HostAccess access : {platform::HostAccess::read, platform::HostAccess::readWrite}) {
    SCOPED_TRACE(access == platform::HostAccess::read ? "read" : "read and write");
    TempDir dir;
    DiskImage disk(dir / "hdd.img", 64);
    const fs::path fifo = makeFifo(dir / "fifo");
    PathChange swap{disk.path().string(), [&] { fs::rename(fifo, disk.path()); }};
    const Armed armed(beforeOpen, swap);

    const platform::SectorFile file = platform::openSectorFile(disk.path().string(), access);

    ASSERT_TRUE(swap.done) << "the image was not opened by its path";
    EXPECT_FALSE(file.opened());
    if (file.opened()) ::close(file.fd);
    EXPECT_EQ(platform::refusalReason(file), "is a FIFO, not a regular file or block device");
  }
}

}  // namespace
}  // namespace kavrex::test

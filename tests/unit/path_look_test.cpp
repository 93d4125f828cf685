// The look a held drive takes at its path before each write: one statx of
// the path, and stat where the system refuses statx itself (an old kernel,
// a container whose call filter predates it). The test stands in for such a
// system: while armed, this process's statx fails as the refusal does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/drives/drive_map.hpp"
#include "platform/drives/sector_file.hpp"
#include "tests/support/captured_stream.hpp"
#include "tests/support/stamped_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

int refusal = ENOSYS;  // the errno this process's statx fails with
int statxCalls = 0;

}  // namespace

extern "C" int statx(int, const char*, int, unsigned, struct statx*) {
  ++statxCalls;
  errno = refusal;
  return -1;
}

namespace kavrex::platform {
namespace {

namespace fs = std::filesystem;

// Whatever the refusal, the look still tells the file read from another
// one put at its path: the drive is written while its path leads to it,
// and no more once it does not.
TEST(PathLook, WhereStatxIsRefusedTheLookIsAStat) {
  for (const int error : {ENOSYS, EPERM}) {
    SCOPED_TRACE(error == ENOSYS ? "ENOSYS" : "EPERM");
    refusal = error;
    statxCalls = 0;
    test::TempDir dir;
    const fs::path image = test::makeLbaStampedImage(dir / "a.img", 20);
    test::CapturedStream err;
    DriveMap map(DriveConfig{{DriveSpec{image.string(), std::nullopt, false, {}}}, std::nullopt}, err.file());
    ASSERT_TRUE(map.prepareToWrite(0x80, true));
    const std::vector<std::uint8_t> buffer(kSectorBytes, 0xEE);
    EXPECT_TRUE(map.write(0x80, 1, 1, buffer).ok());
    EXPECT_TRUE(map.write(0x80, 2, 1, buffer).ok());
    EXPECT_GT(statxCalls, 0) << "the look was not a statx";

    fs::rename(image, dir / "read.img");
    test::makeLbaStampedImage(image, 20);
    EXPECT_EQ(map.write(0x80, 3, 1, buffer).error, TransferError::notWritable);
    EXPECT_EQ(err.text(), "kavrex: " + image.string() + ": is no longer the file that was read; nothing written\n");
    EXPECT_EQ(test::stampInFile(dir / "read.img", 3), 3u);
    EXPECT_EQ(test::stampInFile(image, 3), 3u);
  }
}

}  // namespace
}  // namespace kavrex::platform

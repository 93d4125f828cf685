// Whole blocks between host files in a temporary folder and the sector
// buffer, with the messages of each outcome.

#include "tool/disk/file_block.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/support/captured_stream.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/sectorless_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::tool {
namespace {

using test::CapturedStream;

std::vector<std::uint8_t> bytePattern(std::size_t length, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 5);
  return bytes;
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string errorLine(const char* kind, const std::filesystem::path& path, int errorNumber) {
  return " file '" + path.string() + "' " + kind + " error " + std::to_string(errorNumber) + ". ";
}

std::string errorText(int errorNumber) { return std::string(std::strerror(errorNumber)) + "\n"; }

// No drives: the file layer never reaches the disk.
class FileBlockTest : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> bufferStart(std::size_t length) const {
    return {ctx.buffer.bytes.begin(), ctx.buffer.bytes.begin() + static_cast<long>(length)};
  }
  void fillBuffer(std::uint8_t seed) {
    const auto bytes = bytePattern(ctx.buffer.bytes.size(), seed);
    std::copy(bytes.begin(), bytes.end(), ctx.buffer.bytes.begin());
  }

  // The file is opened as a command opens a file that is not the file
  // argument.
  Result load(const std::filesystem::path& path, std::size_t lengthBytes) {
    StdioFile file(path.string(), "rb");
    return loadFileBlock(ctx, file, path.string(), lengthBytes);
  }

  test::TempDir dir;
  test::CommandRun run;
  CapturedStream& out = run.out;
  CapturedStream& err = run.err;
  Context& ctx = run.ctx;
};

TEST_F(FileBlockTest, LoadReadsTheBlockFromTheFileStart) {
  const auto path = dir / "mbr.bin";
  const auto content = bytePattern(600, 0x21);
  writeFile(path, content);
  fillBuffer(0x90);
  const std::vector<std::uint8_t> beyond(ctx.buffer.bytes.begin() + 512, ctx.buffer.bytes.end());

  EXPECT_EQ(load(path, 512), 0);
  EXPECT_EQ(bufferStart(512), std::vector<std::uint8_t>(content.begin(), content.begin() + 512));
  EXPECT_EQ(std::vector<std::uint8_t>(ctx.buffer.bytes.begin() + 512, ctx.buffer.bytes.end()),
            beyond);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "");
}

TEST_F(FileBlockTest, LoadOfAShortFileFails) {
  const auto path = dir / "short.bin";
  writeFile(path, bytePattern(100, 0x22));
  // A short read sets no error number; none left from earlier is shown.
  errno = EBADF;
  EXPECT_EQ(load(path, 512), 1);
  EXPECT_EQ(out.text(), errorLine("read", path, 0));
  EXPECT_EQ(err.text(), errorText(0));
}

struct LoadFailureCase {
  const char* name;
  const char* fileName;  // inside the temporary folder
  std::size_t lengthBytes;
  int errorNumber;
};

// Test names show the case's name, not its bytes.
void PrintTo(const LoadFailureCase& c, std::ostream* os) { *os << c.name; }

class LoadFailureTest : public FileBlockTest,
                        public ::testing::WithParamInterface<LoadFailureCase> {};

TEST_P(LoadFailureTest, ReadsNothingAndShowsTheErrorNumber) {
  const LoadFailureCase& c = GetParam();
  writeFile(dir / "present.bin", bytePattern(ctx.buffer.bytes.size() + 512, 0x23));
  fillBuffer(0x91);
  const auto before = bufferStart(ctx.buffer.bytes.size());
  const auto path = dir / c.fileName;

  EXPECT_EQ(load(path, c.lengthBytes), 1);
  EXPECT_EQ(out.text(), errorLine("read", path, c.errorNumber));
  EXPECT_EQ(err.text(), errorText(c.errorNumber));
  EXPECT_EQ(bufferStart(ctx.buffer.bytes.size()), before);
}

INSTANTIATE_TEST_SUITE_P(
    UnreadableFiles, LoadFailureTest,
    ::testing::Values(LoadFailureCase{"missingFile", "absent.bin", 512, ENOENT},
                      // More than the sector buffer holds is refused unread.
                      LoadFailureCase{"beyondTheBuffer", "present.bin", 27 * 512 + 1, EINVAL}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A folder or a FIFO holds no block to read; the FIFO's open would wait for
// a writer. Both are refused at once: the system's read error line with the
// errno the refusal stands for, and the refusal on standard error.
TEST_F(FileBlockTest, LoadOfAPathThatHoldsNoDataIsRefusedWithoutWaiting) {
  const auto fifo = test::makeFifo(dir / "fifo");
  fillBuffer(0x91);
  const auto before = bufferStart(ctx.buffer.bytes.size());
  std::string refusals;
  std::string lines;
  for (const auto& [path, kind, error] :
       {std::tuple{dir.path(), "a directory", EISDIR}, std::tuple{fifo, "a FIFO", ENXIO}}) {
    EXPECT_EQ(load(path, 512), 1) << kind;
    refusals += "kavrex: " + path.string() + ": is " + kind + ", not a regular file or block device\n";
    lines += " file '" + path.string() + "' read error " + std::to_string(error) + ". ";
  }
  EXPECT_EQ(out.text(), lines);
  EXPECT_EQ(err.text(), refusals);
  EXPECT_EQ(bufferStart(ctx.buffer.bytes.size()), before);
}

TEST_F(FileBlockTest, SaveCreatesTheFileWithTheBlock) {
  const auto path = dir / "saved.bin";
  fillBuffer(0x31);
  EXPECT_EQ(saveFileBlock(ctx, path.string(), 512), 0);
  EXPECT_EQ(out.text(), " file '" + path.string() + "' write Ok. \n");
  EXPECT_EQ(readFile(path), bufferStart(512));
  EXPECT_EQ(err.text(), "");
}

TEST_F(FileBlockTest, SaveTruncatesALongerFile) {
  const auto path = dir / "saved.bin";
  writeFile(path, bytePattern(4096, 0x41));
  fillBuffer(0x32);
  EXPECT_EQ(saveFileBlock(ctx, path.string(), 512), 0);
  EXPECT_EQ(readFile(path), bufferStart(512));
}

TEST_F(FileBlockTest, SaveIntoAMissingFolderFails) {
  const auto path = dir / "no-such-folder" / "saved.bin";
  EXPECT_EQ(saveFileBlock(ctx, path.string(), 512), 1);
  EXPECT_EQ(out.text(), errorLine("write", path, ENOENT));
  EXPECT_EQ(err.text(), errorText(ENOENT));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FileBlockTest, SaveBeyondTheBufferIsRefusedUntouched) {
  const auto path = dir / "saved.bin";
  EXPECT_EQ(saveFileBlock(ctx, path.string(), 27 * 512 + 1), 1);
  EXPECT_EQ(out.text(), errorLine("write", path, EINVAL));
  EXPECT_EQ(err.text(), errorText(EINVAL));
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A block that does not fit (here past a file-size limit, as on a full
// disk) is a failed save, and the name keeps what it held.
TEST_F(FileBlockTest, SaveThatCannotBeWrittenWholeIsAFailure) {
  const auto path = dir / "saved.bin";
  writeFile(path, {1, 2, 3});
  Result saved = Result::success();
  {
    const test::FileSizeLimit limit(100);
    saved = saveFileBlock(ctx, path.string(), 512);
  }
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(out.text(), errorLine("write", path, EFBIG));
  EXPECT_EQ(err.text(), errorText(EFBIG));
  EXPECT_EQ(readFile(path), (std::vector<std::uint8_t>{1, 2, 3}));
}

// A device reached past the driver's look (another program put it at the
// name) is refused in the driver's words and never written.
TEST_F(FileBlockTest, SaveToADeviceIsRefused) {
  EXPECT_EQ(saveFileBlock(ctx, "/dev/full", 512), 1);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "kavrex: /dev/full: is a character device; a backup goes to a regular file\n");
}

}  // namespace
}  // namespace kavrex::tool

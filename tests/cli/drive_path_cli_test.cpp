// Paths that hold no sectors, and the file a write goes to, end to end: a
// FIFO or a character device as a drive is refused at once, like a path
// that does not open, and so is one as the file argument; an install whose
// image was swapped during the question writes nothing.

#include <gtest/gtest.h>

#include <cerrno>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/sectorless_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t kDiskSectors = 8192;  // 4 MiB
// A run that waits for ever on a path is stopped here and fails.
constexpr auto kNoWaitGuard = 10s;

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path partitionedDisk(const TempDir& dir, const std::string& name, const std::string& script) {
  const DiskImage disk(dir / name, kDiskSectors);
  partitionWithSfdisk(disk.path(), script);
  return disk.path();
}

KavrexResult runGuarded(std::vector<std::string> args, std::string input = "") {
  KavrexRun run;
  run.args = std::move(args);
  run.input = std::move(input);
  run.timeout = kNoWaitGuard;
  return runKavrexWith(run);
}

std::string refusal(const fs::path& path, const std::string& kind) {
  return "kavrex: " + path.string() + ": is " + kind + ", not a regular file or block device\n";
}

// Each placement of a path as a drive, run once with a path that does not
// exist and once with a FIFO or a character device: the same output and
// exit code, and the one line on standard error that names the path and
// says what it is.
TEST(DrivePathCli, AFifoOrACharacterDeviceAsADriveIsRefusedLikeAMissingPath) {
  TempDir dir;
  const fs::path disk = partitionedDisk(dir, "disk.img", "label: dos\n2048,,83\n");
  const fs::path missing = dir / "missing";
  struct Special {
    fs::path path;
    std::string kind;
  };
  const std::vector<Special> specials = {{makeFifo(dir / "fifo"), "a FIFO"},
                                         {"/dev/null", "a character device"}};
  struct Placement {
    std::string what;
    std::vector<std::string> (*args)(const std::string& drivePath, const std::string& disk);
    std::string input;
  };
  const std::vector<Placement> placements = {
      {"--hdd, view", [](const std::string& p, const std::string&) {
         return std::vector<std::string>{"--hdd", p, "view"};
       }, ""},
      {"HDD#2 beside the disk viewed", [](const std::string& p, const std::string& d) {
         return std::vector<std::string>{"--hdd", d, "--hdd", p, "view"};
       }, ""},
      {"HDD#2 viewed", [](const std::string& p, const std::string& d) {
         return std::vector<std::string>{"--hdd", d, "--hdd", p, "2", "view"};
       }, ""},
      {"--fd, fdinst", [](const std::string& p, const std::string& d) {
         return std::vector<std::string>{"--hdd", d, "--fd", p, "V1", "fdinst"};
       }, "y\n"},
  };
  for (const Placement& placement : placements) {
    const KavrexResult absent = runGuarded(placement.args(missing.string(), disk.string()),
                                           placement.input);
    ASSERT_FALSE(absent.timedOut) << placement.what;
    for (const Special& special : specials) {
      const std::string what = placement.what + " on " + special.kind;
      const KavrexResult result = runGuarded(placement.args(special.path.string(), disk.string()),
                                             placement.input);
      ASSERT_FALSE(result.timedOut) << what;
      EXPECT_EQ(result.exitCode, absent.exitCode) << what;
      EXPECT_EQ(result.out, absent.out) << what;
      EXPECT_EQ(result.err, refusal(special.path, special.kind)) << what;
    }
  }
}

// The file argument of view, dump and tohdd: no command runs; the system's
// " file '%s' cannot open error %d. " line with the errno the refusal stands
// for (ENXIO, ENODEV), the refusal on standard error and exit code 1, as for
// any file the check refuses.
TEST(DrivePathCli, AFifoOrACharacterDeviceAsTheFileArgumentIsRefusedAtOnce) {
  TempDir dir;
  const fs::path disk = partitionedDisk(dir, "disk.img", "label: dos\n2048,,83\n");
  const fs::path fifo = makeFifo(dir / "fifo");
  for (const std::string command : {"view", "dump", "tohdd"}) {
    for (const auto& [path, kind, error] : {std::tuple{fifo, "a FIFO", ENXIO},
                                            std::tuple{fs::path("/dev/null"), "a character device", ENODEV}}) {
      const std::string what = command + " on " + kind;
      const KavrexResult result = runGuarded({"--hdd", disk.string(), command, path.string()});
      ASSERT_FALSE(result.timedOut) << what;
      EXPECT_EQ(result.exitCode, 1) << what;
      EXPECT_EQ(result.out, " file '" + path.string() + "' cannot open error " + std::to_string(error) + ". ")
          << what;
      EXPECT_EQ(result.err, refusal(path, kind)) << what;
    }
  }
}

// The MBR is read, the question asked; meanwhile the path is given to
// another image. The write finds the path no longer leads to the file that
// was read, and neither image changes.
TEST(DrivePathCli, AnInstallWhoseImageWasSwappedDuringTheQuestionWritesNothing) {
  TempDir dir;
  const fs::path disk = partitionedDisk(dir, "disk.img", "label: dos\n63,2000,6,*\n2063,,83\n");
  const fs::path other = partitionedDisk(dir, "other.img", "label: dos\n2048,4096,7\n");
  const fs::path moved = dir / "moved.img";
  const std::string diskBefore = contentsOf(disk);
  const std::string otherBefore = contentsOf(other);

  KavrexRun run;
  run.args = {"--hdd", disk.string(), "V1", "inst"};
  run.input = "y\n";
  run.atPrompt = PromptAction{" sure  Y/N ? ", [&] {
                                fs::rename(disk, moved);
                                fs::rename(other, disk);
                              }};
  const KavrexResult result = runKavrexWith(run);
  ASSERT_FALSE(result.timedOut);
  EXPECT_NE(result.exitCode, 0);
  EXPECT_EQ(result.err,
            "kavrex: " + disk.string() + ": is no longer the file that was read; nothing written\n");
  EXPECT_NE(result.out.find(" HDD#1 write error 3 \n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("write Ok"), std::string::npos) << result.out;
  EXPECT_TRUE(contentsOf(disk) == otherBefore) << "the image swapped in was written";
  EXPECT_TRUE(contentsOf(moved) == diskBefore) << "the image read was written";
}

}  // namespace
}  // namespace kavrex::test

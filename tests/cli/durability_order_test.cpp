// The order in which each writing command puts data on stable storage, as
// strace records the real binary's writes, syncs and renames: a copy
// record is synced before the sector it saves is overwritten, and the
// copy's folder before the first overwrite; a staged backup is synced
// before its rename, and its folder after; a drive's writes are synced
// before the command ends. A power cut at any point then leaves either
// the old sector or a copy that brings it back.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/backup_format.hpp"
#include "common/sector_record.hpp"
#include "tests/cli/install_cli.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"
#include "tool/run/exit_codes.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStrace = "/usr/bin/strace";
constexpr std::uint64_t kDiskSectors = 16384;  // 8 MiB
constexpr std::uint64_t kFloppySectors = 2880;

// One traced call on a file: which call, the file (an fd's path, or a
// rename's new name), and for a write the bytes and where they went.
struct Call {
  std::string name;
  std::string path;
  std::string from;  // a rename's old name
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};

bool isSync(const Call& call) { return call.name == "fsync" || call.name == "fdatasync"; }
bool isWrite(const Call& call) { return call.name.starts_with("write") || call.name.starts_with("pwrite"); }

std::string unquoted(const std::string& text) {
  return text.size() >= 2 && text.front() == '"' ? text.substr(1, text.size() - 2) : text;
}

// The successful calls of a trace made with -y (an fd shown with its path).
std::vector<Call> callsIn(const fs::path& trace) {
  static const std::regex onFd(R"(^(?:\d+ +)?(\w+)\(\d+<([^>]*)>(.*)\) += (\d+)$)");
  static const std::regex sizes(R"(, (\d+)(?:, (\d+))?$)");
  static const std::regex renamed(R"(^(?:\d+ +)?(rename\w*)\((?:AT_FDCWD, )?("[^"]*"), (?:AT_FDCWD, )?("[^"]*").*\) += 0$)");
  std::vector<Call> calls;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, renamed)) {
      calls.push_back({m[1], unquoted(m[3]), unquoted(m[2])});
    } else if (std::regex_match(line, m, onFd)) {
      Call call{m[1], m[2], "", 0, 0};
      const std::string rest = m[3];
      std::smatch n;
      if (isWrite(call) && std::regex_search(rest, n, sizes)) {
        call.bytes = std::stoull(m[4]);
        if (n[2].matched) call.offset = std::stoull(n[2]);
      }
      calls.push_back(call);
    }
  }
  return calls;
}

struct Traced {
  KavrexResult result;
  std::vector<Call> calls;
};

Traced traced(const TempDir& dir, std::vector<std::string> args, std::string answers) {
  const fs::path trace = dir / "trace.txt";
  KavrexRun run;
  run.launcher = {kStrace, "-f", "-qq", "-y", "-s", "0", "-o", trace.string(), "-e",
                  "trace=write,pwrite64,pwritev,pwritev2,fsync,fdatasync,rename,renameat,renameat2"};
  run.args = std::move(args);
  run.input = std::move(answers);
  run.workingDir = dir.path();
  run.timeout = std::chrono::milliseconds(60000);
  Traced out{runKavrexWith(run), callsIn(trace)};
  fs::remove(trace);
  return out;
}

std::string realPath(const fs::path& path) { return fs::weakly_canonical(path).string(); }

// The drive is synced after its last write.
void expectSyncedAfterLastWrite(const std::vector<Call>& calls, const fs::path& drive,
                                std::optional<std::size_t> from = std::nullopt) {
  const std::string drivePath = realPath(drive);
  std::optional<std::size_t> lastWrite = from;
  std::optional<std::size_t> lastSync;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    if (calls[k].path != drivePath) continue;
    if (isWrite(calls[k])) lastWrite = k;
    if (isSync(calls[k])) lastSync = k;
  }
  ASSERT_TRUE(lastWrite.has_value()) << drivePath << " was never written";
  EXPECT_TRUE(lastSync.has_value() && *lastSync > *lastWrite) << drivePath << " not synced after its last write";
}

// Every overwrite of the drive finds the copy holding, on stable storage,
// its header and a record for each sector overwritten so far, and the
// copy's folder synced; the drive is synced after its last write.
void expectCopyBeforeEachOverwrite(const std::vector<Call>& calls, const fs::path& drive,
                                   const fs::path& copy, std::size_t overwritten) {
  const std::string drivePath = realPath(drive);
  const std::string copyPath = realPath(copy);
  const std::string folder = realPath(copy.parent_path());
  std::uint64_t written = 0;
  std::uint64_t synced = 0;
  bool folderSynced = false;
  std::set<std::uint64_t> sectors;
  std::size_t lastDriveWrite = 0;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const Call& call = calls[k];
    if (call.path == copyPath && isWrite(call)) written += call.bytes;
    if (call.path == copyPath && isSync(call)) synced = written;
    if (call.path == folder && isSync(call) && written > 0) folderSynced = true;
    if (call.path != drivePath || !isWrite(call)) continue;
    for (std::uint64_t s = 0; s < (call.bytes + kSectorBytes - 1) / kSectorBytes; ++s) {
      sectors.insert(call.offset / kSectorBytes + s);
    }
    SCOPED_TRACE("drive write " + std::to_string(sectors.size()) + " at byte " + std::to_string(call.offset));
    EXPECT_GE(synced, kBackupHeaderBytes + sectors.size() * kSectorRecordBytes) << "the copy is on stable storage";
    EXPECT_TRUE(folderSynced) << "the copy's name is on stable storage";
    lastDriveWrite = k;
  }
  EXPECT_EQ(sectors.size(), overwritten);
  EXPECT_EQ(written, kBackupHeaderBytes + overwritten * kSectorRecordBytes);
  expectSyncedAfterLastWrite(calls, drive, lastDriveWrite);
}

DiskImage partitionedDisk(const TempDir& dir) {
  DiskImage disk(dir / "disk.img", kDiskSectors);
  disk.setPrimary(0, {.type = 0x06, .startLba = 2048, .sizeSectors = 8192, .active = true});
  for (std::uint64_t lba = 1; lba < 63; ++lba) disk.writeSector(lba, patternSector(lba, 0x30));
  return disk;
}

class DurabilityOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kStrace)) GTEST_SKIP() << "strace is not installed";
  }
  TempDir dir_;
};

TEST_F(DurabilityOrder, EachCopyRecordIsSyncedBeforeTheSectorItSavesIsOverwritten) {
  DiskImage disk = partitionedDisk(dir_);
  const Traced install = traced(dir_, withDrives({"inst", "bu=inst-copy.bin"}, {disk.path()}), "y\ny\n");
  ASSERT_EQ(install.result.exitCode, 0) << install.result.out << install.result.err;
  {
    SCOPED_TRACE("inst");
    expectCopyBeforeEachOverwrite(install.calls, disk.path(), dir_ / "inst-copy.bin", 14);
  }

  const Traced restore = traced(dir_, withDrives({"tohdd", "inst-copy.bin", "bu=restore-copy.bin"}, {disk.path()}),
                                "y\ny\ny\ny\ny\ny\n");
  ASSERT_EQ(restore.result.exitCode, 0) << restore.result.out << restore.result.err;
  SCOPED_TRACE("tohdd");
  expectCopyBeforeEachOverwrite(restore.calls, disk.path(), dir_ / "restore-copy.bin", 14);
}

// An existing backup is replaced by a rename: the new file's bytes are on
// stable storage before it takes the name, and the name after.
TEST_F(DurabilityOrder, ABackupIsSyncedBeforeItsRenameAndItsFolderAfter) {
  for (const std::vector<std::string>& words : {std::vector<std::string>{"tofile", "disk.bak"},
                                               std::vector<std::string>{"V1", "tofile", "disk.bak"}}) {
    SCOPED_TRACE(words.front());
    TempDir dir;
    DiskImage disk = partitionedDisk(dir);
    std::ofstream(dir / "disk.bak") << "old";
    const Traced saved = traced(dir, withDrives(words, {disk.path()}), "y\n");
    ASSERT_EQ(saved.result.exitCode, 0) << saved.result.out << saved.result.err;

    const std::string folder = realPath(dir.path());
    std::optional<std::size_t> rename;
    std::string stage;
    for (std::size_t k = 0; k < saved.calls.size(); ++k) {
      const Call& call = saved.calls[k];
      if (call.name.starts_with("rename") && fs::path(call.path).filename() == "disk.bak") {
        rename = k;
        stage = realPath(dir / fs::path(call.from).filename());
      }
    }
    ASSERT_TRUE(rename.has_value()) << "no rename onto disk.bak";
    std::optional<std::size_t> lastWrite;
    std::optional<std::size_t> lastSync;
    std::optional<std::size_t> folderSync;
    for (std::size_t k = 0; k < saved.calls.size(); ++k) {
      const Call& call = saved.calls[k];
      if (call.path == stage && isWrite(call)) lastWrite = k;
      if (call.path == stage && isSync(call)) lastSync = k;
      if (call.path == folder && isSync(call) && k > *rename) folderSync = k;
    }
    ASSERT_TRUE(lastWrite.has_value()) << "nothing written to the stage " << stage;
    EXPECT_TRUE(lastSync.has_value() && *lastWrite < *lastSync && *lastSync < *rename)
        << "the stage is synced between its last write and the rename";
    EXPECT_TRUE(folderSync.has_value()) << "the folder is synced after the rename";
    EXPECT_GT(contentsOf(dir / "disk.bak").size(), 3u);
  }
}

// The commands that write a drive without a copy, and the menu's [W] at
// power-on and in the test mode, sync it before they end.
TEST_F(DurabilityOrder, EveryWritingCommandSyncsTheDriveAfterItsLastWrite) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // run first, untraced
    std::vector<std::string> words;
    std::string keys;
    int exitCode;
    bool floppy;
  };
  const Case cases[] = {
      {"V1 inst", {}, {"V1", "inst"}, "y\ny\n", 0, false},
      {"V2 inst", {}, {"inst"}, "y\ny\n", 0, false},
      {"fdinst", {}, {"fdinst"}, "y\n", 0, true},
      {"tohdd", {"tofile", "disk.bak"}, {"tohdd", "disk.bak"}, "y\ny\ny\ny\ny\n", 0, false},
      {"test mode [W]", {}, {"quorvane2"}, "a\nw\n", 0, false},
      {"power-on [W]", {"inst"}, {"--boot"}, "a\nw\n", tool::kExitKeysRanOut, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DiskImage disk = partitionedDisk(dir);
    DiskImage floppy(dir / "floppy.img", kFloppySectors);
    if (!c.before.empty()) {
      ASSERT_EQ(runIn(dir, withDrives(c.before, {disk.path()}), "y\ny\n").exitCode, 0);
    }
    const Traced run = traced(dir, withDrives(c.words, {disk.path()}, floppy.path()), c.keys);
    ASSERT_EQ(run.result.exitCode, c.exitCode) << run.result.out << run.result.err;
    expectSyncedAfterLastWrite(run.calls, c.floppy ? floppy.path() : disk.path());
  }
}

}  // namespace
}  // namespace kavrex::test

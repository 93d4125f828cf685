// Writes only where the user said yes, end to end on images: a backup goes
// to a regular file or a new name, never into a device, a FIFO or through a
// link that leads nowhere; a crafted backup is refused before anything is
// asked; a sector another program changed while a run waited at its last
// question stops the whole job before its first write, at a terminal too;
// another program's lock (flock, fcntl on the open file description, lockf)
// keeps every writing command off before its first question; and the
// read-only commands never open a drive for writing. Every refusal: its
// message, a non-zero exit, the disk unchanged.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/sector_record.hpp"
#include "tests/cli/terminal_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/host_tool.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/sectorless_files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tmux_session.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDiskSectors = 131072;  // 64 MiB
constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kRecordBytes = 528;

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeContents(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class WriteConsentCli : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_.emplace(dir_ / "disk.img", kDiskSectors);
    // sfdisk's C/H/S is for 255 heads, the BIOS of this disk has 16: the
    // backup's logical tables carry C/H/S of another geometry than its
    // header, as on users' disks.
    partitionWithSfdisk(disk_->path(), "label: dos\n2048,8192,83\n10240,,5\n12288,8192,83\n22528,8192,7\n");
    image_ = disk_->path();
  }

  KavrexResult run(std::vector<std::string> words, std::string input = "") {
    std::vector<std::string> args = {"--hdd", image_.string()};
    args.insert(args.end(), words.begin(), words.end());
    return runKavrex(args, input);
  }

  // A backup made by tofile of the test's disk.
  fs::path backup() {
    const fs::path path = dir_ / "disk.bak";
    if (!fs::exists(path)) {
      const KavrexResult made = run({"tofile", path.string()}, "y\n");
      EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
    }
    return path;
  }

  TempDir dir_;
  std::optional<DiskImage> disk_;
  fs::path image_;
};

// The refusal: one line on standard error, exit 1, nothing asked, nothing
// written anywhere.
void expectRefusedTarget(const KavrexResult& result, const fs::path& target, const std::string& why) {
  ASSERT_FALSE(result.timedOut) << target;
  EXPECT_EQ(result.exitCode, 1) << target;
  EXPECT_EQ(result.err, "kavrex: " + target.string() + ": " + why + "; a backup goes to a regular file\n");
  EXPECT_EQ(result.out, "") << "nothing asked";
}

TEST_F(WriteConsentCli, ABackupGoesToNoDeviceFifoSocketFolderOrLinkToNothing) {
  const fs::path fifo = makeFifo(dir_ / "fifo");
  const BoundSocket socket(dir_ / "socket");
  fs::create_directory(dir_ / "folder");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  fs::create_symlink(dir_ / "loop", dir_ / "loop");
  fs::create_symlink(fifo, dir_ / "fifolink");
  const std::vector<std::pair<fs::path, std::string>> targets = {
      {"/dev/null", "is a character device"}, {fifo, "is a FIFO"},
      {dir_ / "socket", "is a socket"},       {dir_ / "folder", "is a directory"},
      {dir_ / "dangling", "is a symbolic link to nothing"},
      {dir_ / "loop", "is a symbolic link that loops"}, {dir_ / "fifolink", "is a FIFO"}};
  const std::string diskBefore = contentsOf(image_);
  const std::string backupName = backup().string();
  for (const auto& [target, why] : targets) {
    expectRefusedTarget(run({"tofile", target.string()}, "y\n"), target, why);
    expectRefusedTarget(run({"V1", "tofile", target.string()}, "y\n"), target, why);
    expectRefusedTarget(run({"inst", "bu=" + target.string()}, "y\ny\ny\n"), target, why);
    expectRefusedTarget(run({"tohdd", backupName, "bu=" + target.string()}, "y\ny\ny\ny\ny\n"), target,
                        why);
  }
  EXPECT_FALSE(fs::exists(dir_ / "nowhere")) << "the dangling link made no file";
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "dangling")));
  EXPECT_TRUE(contentsOf(image_) == diskBefore);
}

TEST_F(WriteConsentCli, ABackupThroughALinkWritesTheFileItNamesAndKeepsTheLink) {
  writeContents(dir_ / "old.bak", "old");
  fs::create_symlink("old.bak", dir_ / "link.bak");
  const KavrexResult result = run({"tofile", (dir_ / "link.bak").string()}, "y\n");
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "link.bak")));
  EXPECT_TRUE(contentsOf(dir_ / "old.bak") == contentsOf(backup()));
}

// A tofile name another program swaps, while " sure " waits (after the
// driver's look), for what a backup may not go to: refused in the
// driver's words, nothing written into it or put in its place, and no
// wait for a FIFO's reader.
TEST_F(WriteConsentCli, ABackupTargetSwappedWhileTheQuestionWaitedIsRefusedAsBefore) {
  struct Case {
    const char* name;
    void (*put)(const fs::path& target);
    std::string why;
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& target) { makeFifo(target); }, "is a FIFO"},
      {"folder", [](const fs::path& target) { fs::create_directory(target); }, "is a directory"},
      {"link to a character device", [](const fs::path& target) { fs::create_symlink("/dev/null", target); },
       "is a character device"},
      {"link to nothing",
       [](const fs::path& target) { fs::create_symlink(target.parent_path() / "nowhere", target); },
       "is a symbolic link to nothing"},
  };
  const fs::path target = dir_ / "swapped.bak";
  const std::string diskBefore = contentsOf(image_);
  for (const Case& c : cases) {
    for (const bool v1 : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (v1 ? ", V1 tofile" : ", tofile"));
      writeContents(target, "an older backup");
      KavrexRun kavrex;
      kavrex.args = {"--hdd", image_.string()};
      if (v1) kavrex.args.push_back("V1");
      kavrex.args.insert(kavrex.args.end(), {"tofile", target.string()});
      kavrex.input = "y\n";
      kavrex.timeout = std::chrono::seconds(5);
      kavrex.atPrompt = PromptAction{" sure  Y/N ? ", [&] {
                                       fs::remove(target);
                                       c.put(target);
                                     }};
      const KavrexResult result = runKavrexWith(kavrex);
      ASSERT_FALSE(result.timedOut);
      EXPECT_EQ(result.exitCode, 1) << result.out;
      EXPECT_EQ(result.err, "kavrex: " + target.string() + ": " + c.why + "; a backup goes to a regular file\n");
      EXPECT_FALSE(fs::is_regular_file(target)) << "nothing put in its place";
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "nowhere"))) << "the link made no file";
      fs::remove_all(target);
    }
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(contentsOf(image_) == diskBefore);
}

// Each crafted file from a real backup of the disk: the failing record is
// named before any question, view and dump name it too, and nothing is
// written.
struct CraftedCase {
  const char* name;
  void (*craft)(std::string& file);
  std::string line;
};

std::size_t recordAt(std::size_t index) { return kHeaderBytes + index * kRecordBytes; }

void storeLba(std::string& file, std::size_t index, std::uint32_t lba) {
  for (std::size_t i = 0; i < 4; ++i) {
    file[recordAt(index) + kRecordLbaOffset + i] = static_cast<char>((lba >> (8 * i)) & 0xFF);
  }
}

void mbrAtLba100000(std::string& file) { storeLba(file, 0, 100000); }
void mbrOfKind05h(std::string& file) { file[recordAt(0)] = static_cast<char>(kKindExtendedTable); }
// One record: kind 40h, C/H/S 0/0/0, LBA 0, zeros.
void zerosOfKind40h(std::string& file) {
  std::string record(kRecordBytes, '\0');
  record[0] = static_cast<char>(kKindExtraMbrArea);
  record[kRecordDriveOffset] = static_cast<char>(0x80);
  file = file.substr(0, kHeaderBytes) + record;
}
// A second MBR record that writes to LBA 2048, the first partition.
void mbrCopyAtLba2048(std::string& file) {
  std::string copy = file.substr(recordAt(0), kRecordBytes);
  file += copy;
  storeLba(file, (file.size() - kHeaderBytes) / kRecordBytes - 1, 2048);
}
void recordOfKind77h(std::string& file) { file[recordAt(4)] = static_cast<char>(0x77); }
void recordOfKind00h(std::string& file) { file[recordAt(4)] = '\0'; }
// An extraMBR sector that says it is the MBR: "restore MBR" would write it.
void recordOfKind03h(std::string& file) { file[recordAt(4)] = static_cast<char>(kKindMbr); }
// The first logical table (sfdisk's C/H/S 0/162/35) aimed at LBA 5, a
// sector of the boot code on the first track.
void tableAtLba5(std::string& file) { storeLba(file, 1, 5); }

TEST_F(WriteConsentCli, ACraftedBackupIsRefusedBeforeAnyQuestionWithTheRecordNamed) {
  const CraftedCase cases[] = {
      {"mbrAtLba100000", mbrAtLba100000, "record 1: kind 03h at 0/0/1 (LBA 100000), not the LBA of 0/0/1 (0)"},
      {"mbrOfKind05h", mbrOfKind05h, "record 1: kind 05h at 0/0/1 (LBA 0), the MBR"},
      {"zerosOfKind40h", zerosOfKind40h,
       "record 1: kind 40h at 0/0/0 (LBA 0), no such sector (sectors count from 1)"},
      {"mbrCopyAtLba2048", mbrCopyAtLba2048, "record 66: kind 03h at 0/0/1 (LBA 2048), not the LBA of 0/0/1 (0)"},
      {"recordOfKind77h", recordOfKind77h, "record 5: kind 77h at 0/0/3 (LBA 2), no kind a backup holds"},
      {"recordOfKind00h", recordOfKind00h, "record 5: kind 00h at 0/0/3 (LBA 2), no kind a backup holds"},
      {"recordOfKind03h", recordOfKind03h, "record 5: kind 03h at 0/0/3 (LBA 2), a sector of the extraMBR area"},
      {"tableAtLba5", tableAtLba5,
       "record 2: kind 05h at 0/162/35 (LBA 5), an LBA on the first track for a C/H/S beyond it"},
  };
  const std::string made = contentsOf(backup());
  ASSERT_EQ((made.size() - kHeaderBytes) % kRecordBytes, 0U);
  const std::string diskBefore = contentsOf(image_);
  for (const CraftedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string crafted = made;
    c.craft(crafted);
    const fs::path file = dir_ / (std::string(c.name) + ".bak");
    writeContents(file, crafted);
    const std::string named = " E:" + c.line + " \n";

    const KavrexResult restore = run({"tohdd", file.string()}, "y\ny\ny\ny\ny\ny\n");
    EXPECT_EQ(restore.exitCode, 1);
    EXPECT_EQ(restore.out, " restore file '" + file.string() + "' to HDD#1 \n check restore file and HDD#1 ...\n" +
                               named + "data or operation error.\n");
    EXPECT_TRUE(contentsOf(image_) == diskBefore);

    for (const char* shown : {"view", "viewall", "dump"}) {
      const KavrexResult result = run({shown, file.string()});
      EXPECT_EQ(result.exitCode, 1) << shown;
      EXPECT_TRUE(result.out.ends_with(named)) << shown << "\n" << result.out;
    }
  }
}

TEST_F(WriteConsentCli, ARealBackupPassesTheRecordCheckAndComesBack) {
  const fs::path file = backup();
  const std::string diskBefore = contentsOf(image_);
  EXPECT_EQ(run({"view", file.string()}).exitCode, 0);
  EXPECT_EQ(run({"dump", file.string()}).exitCode, 0);
  const std::uint64_t secondLogicalTable = 22528 - 2048;
  disk_->writeSector(secondLogicalTable, std::vector<std::uint8_t>(512, 0));
  const KavrexResult restore = run({"tohdd", file.string()}, "y\ny\ny\ny\ny\n");
  EXPECT_EQ(restore.exitCode, 0) << restore.out << restore.err;
  EXPECT_TRUE(contentsOf(image_) == diskBefore) << "the second logical table is back";
}

// The table an sfdisk run changes while kavrex waits at its last question:
// the first entry's type, in sector 0.
void retypeFirstPartition(const fs::path& image) {
  runToolOrThrow("sfdisk", image, {"--part-type", image.string(), "1", "7"});
}

// The first logical partition re-typed: its table at LBA 10240, which a
// restore writes after the MBR.
void retypeFirstLogical(const fs::path& image) {
  runToolOrThrow("sfdisk", image, {"--part-type", image.string(), "5", "7"});
}

// Another program's bytes in sector 5 (LBA 4), among those V2 writes.
void overwriteSector5(const fs::path& image) {
  runToolOrThrow("dd", image,
                 {"if=/dev/urandom", "of=" + image.string(), "bs=512", "seek=4", "count=1", "conv=notrunc",
                  "status=none"});
}

// A sector another program changed while the last question waited stops
// the whole job before its first write: no sector of it is written (an
// install's sectors 2 to 14 not either, which would leave a new stage under
// an old MBR), nor the bu= copy made.
TEST_F(WriteConsentCli, ASectorChangedWhileTheLastQuestionWaitedStopsTheJobBeforeAnyWrite) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string answersBefore;  // up to the last question
    void (*change)(const fs::path& image);
    std::uint64_t changedLba;
  };
  const fs::path copy = dir_ / "copy.bak";
  const Case cases[] = {
      {"V2 inst, sector 1", {"inst"}, "y\n", retypeFirstPartition, 0},
      {"V2 inst, sector 5", {"inst"}, "y\n", overwriteSector5, 4},
      {"V2 inst bu=, sector 5", {"inst", "bu=" + copy.string()}, "y\n", overwriteSector5, 4},
      {"tohdd, the MBR", {"tohdd", backup().string()}, "y\ny\ny\ny\n", retypeFirstPartition, 0},
      {"tohdd, a logical table", {"tohdd", backup().string()}, "y\ny\ny\ny\n", retypeFirstLogical, 10240},
      {"tohdd bu=, a logical table",
       {"tohdd", backup().string(), "bu=" + copy.string()},
       "y\ny\ny\ny\n",
       retypeFirstLogical,
       10240},
  };
  // Boot code the backup does not hold, so that the restore's first write,
  // the MBR, would change the disk.
  std::string original = contentsOf(image_);
  original.replace(0, 16, 16, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeContents(image_, original);
    std::string changed;
    KavrexRun kavrex;
    kavrex.args = {"--hdd", image_.string()};
    kavrex.args.insert(kavrex.args.end(), c.words.begin(), c.words.end());
    kavrex.input = "y\n";
    kavrex.atPrompt = PromptAction{" sure ?  Y/N ? ",
                                   [&] {
                                     c.change(image_);
                                     changed = contentsOf(image_);
                                   },
                                   c.answersBefore};
    const KavrexResult result = runKavrexWith(kavrex);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_EQ(result.err, "kavrex: HDD#1 (" + image_.string() + "): sector " + std::to_string(c.changedLba) +
                              " changed since it was read (another program?); nothing more written\n");
    ASSERT_NE(changed, original);
    EXPECT_TRUE(contentsOf(image_) == changed) << "the image is as the other program left it";
    EXPECT_FALSE(fs::exists(copy)) << "no copy made";
  }
}

// The drive is held open from before the first question; if its path leads
// to another file by the last one (here a copy put in its place), neither
// file is written: the user named a path, and it no longer leads to the
// disk that was shown.
TEST_F(WriteConsentCli, AnImageReplacedWhileTheLastQuestionWaitedIsNotWritten) {
  const std::string original = contentsOf(image_);
  const fs::path moved = dir_ / "shown.img";
  KavrexRun kavrex;
  kavrex.args = {"--hdd", image_.string(), "inst"};
  kavrex.input = "y\n";
  kavrex.atPrompt = PromptAction{" sure ?  Y/N ? ",
                                 [&] {
                                   fs::rename(image_, moved);
                                   writeContents(image_, original);
                                 },
                                 "y\n"};
  const KavrexResult result = runKavrexWith(kavrex);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 1) << result.out;
  EXPECT_EQ(result.err, "kavrex: " + image_.string() + ": is no longer the file that was read; nothing written\n");
  EXPECT_TRUE(contentsOf(moved) == original) << "the disk that was shown";
  EXPECT_TRUE(contentsOf(image_) == original) << "the file now at its path";
}

// A lock of each kind another program may hold on the image, taken by a
// child that holds it while kavrex runs.
enum class LockKind { flock, openFileDescription, lockf };

class HeldLock {
 public:
  HeldLock(const fs::path& path, LockKind kind) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    child_ = ::fork();
    if (child_ == 0) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      bool locked = false;
      if (kind == LockKind::flock) locked = ::flock(fd, LOCK_EX) == 0;
      if (kind == LockKind::openFileDescription) locked = ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
      if (kind == LockKind::lockf) locked = ::lockf(fd, F_LOCK, 0) == 0;
      const char answer = locked ? 'y' : 'n';
      [[maybe_unused]] const ssize_t sent = ::write(ready[1], &answer, 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 'n';
    locked_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~HeldLock() {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool locked() const { return locked_; }

 private:
  pid_t child_ = -1;
  bool locked_ = false;
};

TEST_F(WriteConsentCli, AnotherProgramsLockOfAnyKindKeepsEveryWritingCommandOffBeforeItsFirstQuestion) {
  const std::string backupName = backup().string();
  const std::vector<std::vector<std::string>> commands = {
      {"inst"}, {"V1", "inst"}, {"tohdd", backupName}};
  const std::string diskBefore = contentsOf(image_);
  for (const LockKind kind : {LockKind::flock, LockKind::openFileDescription, LockKind::lockf}) {
    const HeldLock lock(image_, kind);
    ASSERT_TRUE(lock.locked());
    for (const auto& words : commands) {
      SCOPED_TRACE(words.front() + " under lock kind " + std::to_string(static_cast<int>(kind)));
      const KavrexResult result = run(words, "y\ny\ny\ny\ny\n");
      ASSERT_FALSE(result.timedOut);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.err, "kavrex: " + image_.string() +
                                ": locked by another program (or another drive of this run); nothing written\n");
      EXPECT_EQ(result.out, "") << "nothing asked";
    }
    EXPECT_TRUE(contentsOf(image_) == diskBefore);
  }
}

// At a terminal the locks are only tried before the first question (the
// user may think for a while): another program's lock is refused there all
// the same, before anything is asked.
TEST_F(WriteConsentCli, AtATerminalAnotherProgramsLockIsRefusedBeforeTheFirstQuestion) {
  const std::string diskBefore = contentsOf(image_);
  const HeldLock lock(image_, LockKind::openFileDescription);
  ASSERT_TRUE(lock.locked());
  TmuxSession terminal = kavrexInTerminal(dir_, "--hdd " + shellQuoted(image_.string()) + " inst", 200, 25);
  ASSERT_TRUE(terminal.waitForText("exit 1", std::chrono::seconds(20))) << terminal.screen();
  EXPECT_NE(terminal.screen().find("kavrex: " + image_.string() +
                                   ": locked by another program (or another drive of this run); nothing written"),
            std::string::npos)
      << terminal.screen();
  EXPECT_EQ(terminal.screen().find("ready ?"), std::string::npos) << terminal.screen();
  EXPECT_TRUE(contentsOf(image_) == diskBefore);
}

// At a terminal, where no lock is kept while the user thinks: a table
// sfdisk changes while " sure ? " waits is not written over either.
TEST_F(WriteConsentCli, AtATerminalATableChangedAtTheLastQuestionIsNotWrittenOver) {
  TmuxSession terminal = kavrexInTerminal(dir_, "--hdd " + shellQuoted(image_.string()) + " inst", 200, 50);
  ASSERT_TRUE(terminal.waitForText("ready ?  Y/N ?")) << terminal.screen();
  terminal.sendKeys({"y", "Enter"});
  ASSERT_TRUE(terminal.waitForText("sure ?  Y/N ?")) << terminal.screen();
  retypeFirstPartition(image_);
  const std::string changed = contentsOf(image_);
  terminal.sendKeys({"y", "Enter"});
  ASSERT_TRUE(terminal.waitForText("exit 1")) << terminal.screen();
  EXPECT_NE(terminal.screen().find("kavrex: HDD#1 (" + image_.string() +
                                   "): sector 0 changed since it was read (another program?); nothing more written"),
            std::string::npos)
      << terminal.screen();
  EXPECT_TRUE(contentsOf(image_) == changed) << "the other program's table stands, and nothing else is written";
}

// strace's record of every open of the image: a read-only command never
// asks for write access.
TEST_F(WriteConsentCli, ReadOnlyCommandsNeverOpenTheDriveForWriting) {
  const fs::path trace = dir_ / "trace";
  const std::string backupName = backup().string();
  // A file is shown without opening the drives at all.
  const std::vector<std::vector<std::string>> commands = {
      {"view"}, {"viewall"}, {"dump"}, {"tofile", (dir_ / "again.bak").string()}, {"--list-drives"}};
  for (const auto& words : commands) {
    SCOPED_TRACE(words.front());
    std::vector<std::string> args = {"-f", "-qq", "-s", "4096", "-e", "trace=open,openat", "-o", trace.string(),
                                     kavrexBinary().string(), "--hdd", image_.string()};
    args.insert(args.end(), words.begin(), words.end());
    const ToolRun traced = runTool("strace", image_, args, "y\n");
    ASSERT_EQ(traced.exitCode, 0) << traced.output;
    const std::string opens = contentsOf(trace);
    ASSERT_NE(opens.find(image_.filename().string()), std::string::npos) << opens;
    std::size_t at = 0;
    while ((at = opens.find(image_.string(), at)) != std::string::npos) {
      const std::string line = opens.substr(opens.rfind('\n', at) + 1, opens.find('\n', at) - opens.rfind('\n', at));
      EXPECT_EQ(line.find("O_RDWR"), std::string::npos) << line;
      EXPECT_EQ(line.find("O_WRONLY"), std::string::npos) << line;
      at += image_.string().size();
    }
  }
}

}  // namespace
}  // namespace kavrex::test

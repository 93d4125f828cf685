// The fault sweep of the write paths. Each path runs once in this process
// with every host transfer recorded, which tells the sectors it reads and
// writes and their order; then the real binary runs it once for each of
// those sectors with --fault read@LBA or write@LBA on it. Every run must
//   - leave the disk as the clean run's writes up to one of the accesses of
//     the faulty sector left it: no sector is written after the failing
//     one, none out of order (or, for a read the path can do without, with
//     every write done);
//   - say so: a run cut short ends non-zero with a line naming the failure
//     (the boot menu shows it on its screen), and one that went on shows
//     something the clean run did not;
//   - where the path keeps a bu= copy, have a copy that tohdd restores to
//     the disk as it was before, byte for byte.
// The boot menu reads its tables before it takes a key, and drops one that
// cannot be read: the scripted keys then act on another list, so a read
// fault there may change what [W] writes. Such a run must show another
// menu, and write only sectors the clean run wrote, never the one it could
// not read.
// The counts of runs and faults are printed as "fault sweep: ..." lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/bios_console_calls.hpp"
#include "common/partition_entry.hpp"
#include "platform/bios/bios_disk.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/options/platform_options.hpp"
#include "platform/pc/pc.hpp"
#include "tests/cli/install_cli.hpp"
#include "tests/support/captured_stream.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"
#include "tool/cli/driver.hpp"
#include "tool/commands/power_on.hpp"
#include "tool/run/context.hpp"
#include "tool/run/exit_codes.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDiskSectors = 16384;  // 8 MiB
constexpr std::uint32_t kCylinder = 16 * 63;
constexpr std::uint8_t kSweptDrive = 0x80;
// Enough answers for every question of a path, and of the restore.
const std::string kYesToAll = "y\ny\ny\ny\ny\ny\ny\ny\n";

// One sector access of a run on HDD#1, in the order the run made it.
struct Access {
  bool write = false;
  std::uint64_t lba = 0;
  friend auto operator<=>(const Access&, const Access&) = default;
};

std::string faultWord(const Access& access) {
  return std::string(access.write ? "write@" : "read@") + std::to_string(access.lba);
}

// How a path tells that it was cut short.
enum class Telling {
  exitStatus,  // a command: a non-zero exit and a failure line
  menuScreen,  // the boot menu: its status line, or another end of the run
};

// A write path as the sweep runs it on dir/hdd.img.
struct SweepPath {
  SweepPath(std::string pathName, std::vector<std::string> pathWords, std::string answers)
      : name(std::move(pathName)), words(std::move(pathWords)), input(std::move(answers)) {}

  std::string name;
  std::vector<std::string> words;  // behind the platform options of HDD#1
  std::string input;
  std::optional<fs::path> copy;    // the bu= file the path keeps
  Telling telling = Telling::exitStatus;
  int cleanExit = 0;  // the exit status of the run without a fault
  // A sector whose failed write the path shows only for a while: the menu's
  // option save says "option save error" for three seconds and clears its
  // status line, so the screen at the end cannot show it. The sweep runs
  // that fault in this process too and reads what the menu printed.
  std::optional<std::uint64_t> writeFailureShownAWhile;
  std::string messageShownAWhile;
  // Sectors the path only probes (the GPT header behind the MBR): a read
  // that fails there counts as "not found", so the run goes on as clean and
  // says nothing of it.
  std::set<std::uint64_t> silentProbes;
};

// What a run left and said.
struct Outcome {
  int exitCode = -1;
  std::string text;  // standard output and error
  Bytes image;
};

// A run in this process: the transfers the drive map carried out, and what
// the PC printed through the BIOS teletype (the power-on only).
struct TracedRun {
  std::vector<platform::TransferRecord> transfers;
  std::string teletype;
};

std::string teletypeOf(const platform::Pc& pc) {
  std::string text;
  for (const platform::BiosCall& call : pc.calls().of(kVideoInterrupt, kVideoTeletype)) {
    text += static_cast<char>(platform::lowByte(call.in.ax));
  }
  return text;
}

// The run as main() makes it, in this process, with every transfer
// recorded.
TracedRun tracedRun(const std::vector<std::string>& args, const std::string& input) {
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  auto split = platform::splitCommandLine(argv);
  const auto& commandLine = std::get<platform::CommandLine>(split);

  CapturedStream out;
  CapturedStream err;
  std::FILE* in = std::tmpfile();
  std::fputs(input.c_str(), in);
  std::rewind(in);
  const tool::Console console{out.file(), err.file(), in};
  TracedRun run;
  {
    platform::DriveMap drives = platform::DriveMap::fromOptions(commandLine.platform, err.file());
    drives.recordTransfersIn(&run.transfers);
    platform::BiosDisk disk(drives);
    if (commandLine.platform.bootDrive) {
      platform::Pc pc(disk);
      tool::runPowerOn(pc, *commandLine.platform.bootDrive, console);
      run.teletype = teletypeOf(pc);
    } else {
      const tool::CommandChoice choice = tool::chooseCommand(commandLine.words, console);
      tool::Context context(disk, console);
      tool::runChosenCommand(choice, context);
    }
    drives.recordTransfersIn(nullptr);
  }
  std::fclose(in);
  return run;
}

// The sectors a clean run read and wrote on HDD#1, in order: each sector of
// a multi-sector transfer is one access.
std::vector<Access> accessesOf(const TracedRun& run) {
  std::vector<Access> accesses;
  for (const platform::TransferRecord& transfer : run.transfers) {
    if (transfer.drive != kSweptDrive) continue;
    EXPECT_TRUE(transfer.result.ok()) << "the clean run's transfer at LBA " << transfer.lba;
    for (std::uint32_t i = 0; i < transfer.count; ++i) accesses.push_back({transfer.write, transfer.lba + i});
  }
  return accesses;
}

void writeImage(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes withSector(Bytes image, std::uint64_t lba, const Bytes& from) {
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(lba * kSectorBytes), kSectorBytes,
              image.begin() + static_cast<std::ptrdiff_t>(lba * kSectorBytes));
  return image;
}

std::vector<std::uint64_t> sectorsThatDiffer(const Bytes& a, const Bytes& b) {
  std::vector<std::uint64_t> lbas;
  for (std::size_t lba = 0; lba * kSectorBytes < std::min(a.size(), b.size()); ++lba) {
    const auto at = static_cast<std::ptrdiff_t>(lba * kSectorBytes);
    if (!std::equal(a.begin() + at, a.begin() + at + static_cast<std::ptrdiff_t>(kSectorBytes), b.begin() + at)) {
      lbas.push_back(lba);
    }
  }
  return lbas;
}

std::string differingSectors(const Bytes& a, const Bytes& b) {
  std::string list;
  for (const std::uint64_t lba : sectorsThatDiffer(a, b)) list += " " + std::to_string(lba);
  return list.empty() ? " none" : list;
}

bool saysFailure(const std::string& text) {
  return text.find("error") != std::string::npos || text.find("cannot") != std::string::npos;
}

class PathSweep {
 public:
  PathSweep(const TempDir& dir, SweepPath path)
      : dir_(dir), image_(dir / "hdd.img"), path_(std::move(path)), before_(contentsOf(image_)) {}

  void run() {
    const std::vector<Access> accesses = accessesOf(tracedRun(args(std::nullopt), path_.input));
    const Bytes traced = contentsOf(image_);
    clean_ = runBinary(std::nullopt);
    ASSERT_TRUE(clean_.image == traced) << "the binary wrote otherwise than the traced run:"
                                        << differingSectors(clean_.image, traced);
    ASSERT_EQ(clean_.exitCode, path_.cleanExit) << clean_.text;
    takeWrites(accesses);
    if (path_.copy) expectCopyRestores("the clean run");

    std::set<Access> swept;
    for (const Access& fault : accesses) {
      if (!swept.insert(fault).second) continue;
      SCOPED_TRACE(faultWord(fault));
      sweepOne(fault, accesses);
    }
    const auto writes =
        static_cast<int>(std::count_if(swept.begin(), swept.end(), [](const Access& a) { return a.write; }));
    std::printf("fault sweep: %s: %d faults (%d read, %d write), %d runs; %d stopped the path, "
                "%d reads it went on past\n",
                path_.name.c_str(), static_cast<int>(swept.size()), static_cast<int>(swept.size()) - writes,
                writes, runs_ + 1, stopped_, wentOn_);
  }

 private:
  std::vector<std::string> args(const std::optional<Access>& fault) const {
    std::vector<std::string> words = {"--sysfs-root", (dir_ / "no-sysfs").string(), "--hdd", image_.string()};
    if (fault) words.insert(words.end(), {"--fault", faultWord(*fault)});
    words.insert(words.end(), path_.words.begin(), path_.words.end());
    return words;
  }

  void reset() const {
    writeImage(image_, before_);
    if (path_.copy) fs::remove(*path_.copy);
  }

  Outcome runBinary(const std::optional<Access>& fault) {
    reset();
    ++runs_;
    KavrexRun run;
    run.args = args(fault);
    run.input = path_.input;
    run.workingDir = dir_.path();
    const KavrexResult result = runKavrexWith(run);
    EXPECT_FALSE(result.timedOut);
    return Outcome{result.exitCode, result.out + result.err, contentsOf(image_)};
  }

  // The clean run's writes in order; each sector is written once, so the
  // clean image holds what each write put there.
  void takeWrites(const std::vector<Access>& accesses) {
    for (const Access& access : accesses) {
      if (!access.write) continue;
      ASSERT_EQ(std::count(writes_.begin(), writes_.end(), access.lba), 0) << "LBA " << access.lba << " written twice";
      writes_.push_back(access.lba);
    }
    ASSERT_FALSE(writes_.empty()) << "the clean run wrote nothing";
  }

  // The disk after the first `done` writes of the clean run.
  Bytes afterWrites(std::size_t done) const {
    Bytes image = before_;
    for (std::size_t i = 0; i < done; ++i) image = withSector(std::move(image), writes_[i], clean_.image);
    return image;
  }

  // How many of the clean run's writes the run did: one of the counts at
  // which an access to the faulty sector came, or all of them for a read it
  // went on past. nullopt when the image is none of those.
  std::optional<std::size_t> writesDone(const Access& fault, const std::vector<Access>& accesses,
                                        const Bytes& image) const {
    std::size_t done = 0;
    std::set<std::size_t> stops;
    for (const Access& access : accesses) {
      if (access == fault) stops.insert(done);
      if (access.write) ++done;
    }
    if (!fault.write) stops.insert(writes_.size());
    for (const std::size_t stop : stops) {
      if (afterWrites(stop) == image) return stop;
    }
    return std::nullopt;
  }

  void sweepOne(const Access& fault, const std::vector<Access>& accesses) {
    const Outcome outcome = runBinary(fault);
    if (path_.telling == Telling::menuScreen && !fault.write) {
      judgeMenuRead(fault, outcome);
    } else {
      judgeStop(fault, accesses, outcome);
    }
    if (path_.copy) expectCopyRestores(faultWord(fault));
  }

  void judgeStop(const Access& fault, const std::vector<Access>& accesses, const Outcome& outcome) {
    const std::optional<std::size_t> done = writesDone(fault, accesses, outcome.image);
    ASSERT_TRUE(done.has_value()) << "the disk is no state the writes before a failure leave; sectors "
                                  << "other than before:" << differingSectors(outcome.image, before_) << "\n"
                                  << outcome.text;
    if (*done < writes_.size()) {
      ++stopped_;
      const bool shownAWhile = fault.write && fault.lba == path_.writeFailureShownAWhile &&
                               writes_[*done] == fault.lba;
      if (shownAWhile) {
        expectShownAWhile(fault);
      } else {
        expectSaidCutShort(outcome);
      }
    } else {
      ++wentOn_;
      EXPECT_EQ(outcome.exitCode, clean_.exitCode) << outcome.text;
      if (!fault.write && path_.silentProbes.contains(fault.lba)) {
        EXPECT_EQ(outcome.text, clean_.text) << "a failed probe is no failure to report";
      } else {
        EXPECT_NE(outcome.text, clean_.text) << "the failed read left no trace";
      }
    }
  }

  void judgeMenuRead(const Access& fault, const Outcome& outcome) {
    EXPECT_NE(outcome.text, clean_.text) << "the failed read left no trace";
    const std::vector<std::uint64_t> written = sectorsThatDiffer(outcome.image, before_);
    for (const std::uint64_t lba : written) {
      EXPECT_NE(lba, fault.lba) << "the sector that could not be read was written";
      EXPECT_EQ(std::count(writes_.begin(), writes_.end(), lba), 1) << "LBA " << lba << " written";
    }
    ++(written.empty() ? stopped_ : wentOn_);
  }

  void expectShownAWhile(const Access& fault) {
    reset();
    ++runs_;
    const TracedRun run = tracedRun(args(fault), path_.input);
    EXPECT_NE(run.teletype.find(path_.messageShownAWhile), std::string::npos) << run.teletype;
  }

  void expectSaidCutShort(const Outcome& outcome) const {
    if (path_.telling == Telling::exitStatus) {
      EXPECT_NE(outcome.exitCode, 0) << outcome.text;
      EXPECT_TRUE(saysFailure(outcome.text)) << outcome.text;
      return;
    }
    // A menu that wrote shows its error; a run that never reached the menu
    // ends otherwise than at the menu's key wait.
    EXPECT_TRUE(saysFailure(outcome.text) || outcome.exitCode != clean_.exitCode) << outcome.text;
  }

  // The copy the run left, restored by tohdd over the disk the run left.
  void expectCopyRestores(const std::string& after) {
    SCOPED_TRACE("restore of the copy after " + after);
    if (!fs::exists(*path_.copy)) {
      EXPECT_TRUE(contentsOf(image_) == before_) << "written without a copy";
      return;
    }
    ++runs_;
    KavrexRun restore;
    restore.args = {"--sysfs-root", (dir_ / "no-sysfs").string(), "--hdd", image_.string(), "tohdd",
                    path_.copy->string()};
    restore.input = kYesToAll;
    const KavrexResult result = runKavrexWith(restore);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const Bytes restored = contentsOf(image_);
    EXPECT_TRUE(restored == before_) << "sectors the restore left otherwise:"
                                     << differingSectors(restored, before_);
  }

  const TempDir& dir_;
  fs::path image_;
  SweepPath path_;
  Bytes before_;
  Outcome clean_;
  std::vector<std::uint64_t> writes_;
  int runs_ = 0;  // binary runs; the traced run is counted in the line
  int stopped_ = 0;
  int wentOn_ = 0;
};

// An sfdisk-partitioned disk, data at the partitions' starts.
DiskImage partitionedDisk(const TempDir& dir) {
  DiskImage disk(dir / "hdd.img", kDiskSectors);
  partitionWithSfdisk(disk.path(), "label: dos\n2048,6144,c,*\n8192,,7\n");
  for (std::uint64_t lba : {2048u, 8192u}) disk.writeSector(lba, patternSector(lba, 0x11));
  return disk;
}

TEST(FaultSweep, InstV1) {
  TempDir dir;
  partitionedDisk(dir);
  SweepPath path("inst V1", {"V1", "inst"}, "y\n");
  path.silentProbes = {1};
  PathSweep(dir, std::move(path)).run();
}

// The extraMBR sectors hold a fill the install takes for free, so that
// every write changes what the disk holds.
TEST(FaultSweep, InstV2WithCopy) {
  TempDir dir;
  DiskImage disk = partitionedDisk(dir);
  for (std::uint64_t lba = 1; lba < 14; ++lba) disk.writeSector(lba, Bytes(kSectorBytes, 0xFF));
  const fs::path copy = dir / "copy.bak";
  SweepPath path("inst V2 bu=", {"inst", "bu=" + copy.string()}, kYesToAll);
  path.copy = copy;
  PathSweep(dir, path).run();
}

// A tofile backup of a disk with two logical drives and its first partition
// at sector 17 of the first track, restored after the MBR's code, a logical
// drive's type and the sectors before the first partition were damaged.
TEST(FaultSweep, TohddWithCopy) {
  TempDir dir;
  DiskImage disk(dir / "hdd.img", kDiskSectors);
  disk.setPrimary(0, {.type = 0x06, .startLba = 16, .sizeSectors = 4 * kCylinder - 16, .active = true});
  const std::vector<LogicalSpec> logicals(2, LogicalSpec{.type = 0x07, .sizeSectors = 1000});
  const std::vector<LogicalPlacement> placed =
      disk.setExtended(1, {.startLba = 4 * kCylinder, .sizeSectors = 6 * kCylinder}, logicals);
  const fs::path backup = dir / "backup.bak";
  ASSERT_EQ(runIn(dir, {"--sysfs-root", (dir / "no-sysfs").string(), "--hdd", disk.path().string(), "tofile",
                        backup.string()},
                  "y\n")
                .exitCode,
            0);

  Bytes mbr = disk.readSector(0);
  std::fill_n(mbr.begin(), 64, 0xCC);
  disk.writeSector(0, mbr);
  Bytes table = disk.readSector(placed[1].tableLba);
  table[kPartitionTableOffset + 4] = 0x0B;
  disk.writeSector(placed[1].tableLba, table);
  for (std::uint64_t lba = 1; lba <= 16; ++lba) disk.writeSector(lba, patternSector(lba, 0x5A));

  const fs::path copy = dir / "undo.bak";
  SweepPath path("tohdd bu=", {"tohdd", backup.string(), "bu=" + copy.string()}, kYesToAll);
  path.copy = copy;
  PathSweep(dir, path).run();
}

// The V2 menu at power-on: [a] hides the first partition, Down moves the
// selection, [W] writes the MBR and, the selection having moved, checks
// sector 3 and saves the option sector.
TEST(FaultSweep, PowerOnMenuWrite) {
  TempDir dir;
  DiskImage disk = partitionedDisk(dir);
  ASSERT_EQ(runIn(dir, {"--sysfs-root", (dir / "no-sysfs").string(), "--hdd", disk.path().string(), "inst"},
                  kYesToAll)
                .exitCode,
            0);
  SweepPath path("--boot [W]", {"--boot"}, "a\ndown\nw\n");
  path.telling = Telling::menuScreen;
  path.cleanExit = tool::kExitKeysRanOut;
  path.writeFailureShownAWhile = 1;
  path.messageShownAWhile = "option save error";
  PathSweep(dir, path).run();
}

// The V2 menu in the tool's test mode on a disk with two logical drives:
// [a] hides the first primary and the first logical drive, [W] writes the
// MBR and that drive's extended table (the option save fails under the tool
// whatever the disk holds, so the selection stays where it was saved).
TEST(FaultSweep, TestModeWrite) {
  TempDir dir;
  DiskImage disk(dir / "hdd.img", kDiskSectors);
  disk.setPrimary(0, {.type = 0x06, .startLba = 63, .sizeSectors = 4 * kCylinder - 63, .active = true});
  const std::vector<LogicalSpec> logicals(2, LogicalSpec{.type = 0x07, .sizeSectors = 1000});
  disk.setExtended(1, {.startLba = 4 * kCylinder, .sizeSectors = 6 * kCylinder}, logicals);
  SweepPath path("quorvane2 [W]", {"quorvane2"}, "a\ndown\ndown\ndown\ndown\na\nup\nup\nup\nup\nw\n");
  path.telling = Telling::menuScreen;
  PathSweep(dir, path).run();
}

}  // namespace
}  // namespace kavrex::test

// What a person sees of what a command touches: the line that names each
// drive before the first question (an image, a loop device with its size and
// what the kernel says it is), the boot code --list-drives finds in sector 1
// (kavrex's own blocks and the loaders of GRUB 2, SYSLINUX and install-mbr,
// made by those packages' own files and tools), the GRUB core image the
// install would overwrite, the diskette installs' refusals, and the question
// on the terminal while the output goes to a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/install_cli.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/host_tool.hpp"
#include "tests/support/loop_device.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tmux_session.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDiskSectors = 131072;  // 64 MiB
const fs::path kGrubFiles = "/usr/lib/grub/i386-pc";
const fs::path kSyslinuxMbr = "/usr/lib/syslinux/mbr/mbr.bin";

DiskImage partitionedDisk(const TempDir& dir, const std::string& name, std::uint64_t sectors = kDiskSectors) {
  DiskImage disk(dir / name, sectors);
  partitionWithSfdisk(disk.path(), "label: dos\nstart=2048, type=6, bootable\n");
  return disk;
}

// The first `bytes` of a file over the start of sector 1 (or, from sector 2
// on, whole sectors), as the packages' own installers place them.
void placeFile(DiskImage& disk, const fs::path& file, std::uint64_t lba, std::size_t bytes) {
  const Bytes content = contentsOf(file);
  for (std::size_t done = 0; done < std::min(bytes, content.size()); done += kSectorBytes) {
    Bytes sector = disk.readSector(lba);
    const std::size_t part = std::min({std::size_t{kSectorBytes}, bytes - done, content.size() - done});
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(done), part, sector.begin());
    disk.writeSector(lba++, sector);
  }
}

// A disk as grub-install leaves it: boot.img before the table, the core
// image that grub-mkimage builds from sector 2 on.
DiskImage grubDisk(const TempDir& dir) {
  DiskImage disk = partitionedDisk(dir, "grub.img");
  const fs::path core = dir / "core.img";
  runToolOrThrow("grub-mkimage", core,
                 {"-O", "i386-pc", "-o", core.string(), "-p", "(hd0,msdos1)/boot/grub", "biosdisk", "part_msdos",
                  "fat"});
  placeFile(disk, kGrubFiles / "boot.img", 0, 0x1B8);
  placeFile(disk, core, 1, fs::file_size(core));
  return disk;
}

// What a diskette install could change of an image: its first track (it
// writes sectors 1 to 14 at most) and its size; a 2 GiB image is not read
// whole.
std::pair<Bytes, std::uintmax_t> firstTrackOf(const DiskImage& image) {
  return {image.readSectors(0, 63), fs::file_size(image.path())};
}

std::string listLine(const std::string& label, const KavrexResult& list) {
  const std::size_t at = list.out.find(" " + label + " ");
  if (at == std::string::npos) return {};
  return list.out.substr(at, list.out.find('\n', at) - at);
}

TEST(NamedTargets, ListDrivesNamesTheBootCodeOfSectorOne) {
  TempDir dir;
  const DiskImage zeros = partitionedDisk(dir, "zeros.img");
  const DiskImage v2 = partitionedDisk(dir, "v2.img");
  ASSERT_EQ(runIn(dir, {"--hdd", v2.path().string(), "--yes", "inst"}, std::nullopt).exitCode, 0);
  const DiskImage v1 = partitionedDisk(dir, "v1.img");
  ASSERT_EQ(runIn(dir, {"--hdd", v1.path().string(), "--yes", "V1", "inst"}, std::nullopt).exitCode, 0);
  const DiskImage grub = grubDisk(dir);
  DiskImage syslinux = partitionedDisk(dir, "syslinux.img");
  placeFile(syslinux, kSyslinuxMbr, 0, 440);
  const DiskImage installMbr = partitionedDisk(dir, "install-mbr.img");
  runToolOrThrow("install-mbr", installMbr.path(), {installMbr.path().string()});
  // A V2 install whose menu sectors were changed afterwards.
  DiskImage damaged = partitionedDisk(dir, "damaged.img");
  ASSERT_EQ(runIn(dir, {"--hdd", damaged.path().string(), "--yes", "inst"}, std::nullopt).exitCode, 0);
  damaged.writeSector(5, patternSector(5, 0x12));

  std::vector<std::string> args;
  for (const DiskImage* disk : std::vector<const DiskImage*>{&zeros, &v2, &v1, &grub, &syslinux, &installMbr, &damaged}) {
    args.insert(args.end(), {"--hdd", disk->path().string()});
  }
  args.push_back("--list-drives");
  const KavrexResult list = runIn(dir, args, std::nullopt);
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"HDD#1", "boot code: zeros (no boot code)"},
      {"HDD#2", "boot code: kavrex V2 'kavrex200', checksum of sectors 2-14 valid"},
      {"HDD#3", "boot code: kavrex V1"},
      {"HDD#4", "boot code: GRUB 2 (boot.img)"},
      {"HDD#5", "boot code: SYSLINUX (mbr.bin)"},
      {"HDD#6", "boot code: install-mbr"},
      {"HDD#7", "boot code: kavrex V2 'kavrex200', checksum of sectors 2-14 wrong"},
  };
  for (const auto& [label, name] : expected) {
    EXPECT_TRUE(listLine(label, list).ends_with(name)) << listLine(label, list);
  }
}

// The install names what sector 1 holds on its target line, and the GRUB
// core image in sectors 2 to 14 in its warning, with the copy that undoes it.
TEST(NamedTargets, TheInstallNamesTheGrubItWouldReplace) {
  TempDir dir;
  const DiskImage grub = grubDisk(dir);
  const Bytes before = contentsOf(grub.path());
  const KavrexResult refused = runIn(dir, {"--hdd", grub.path().string(), "inst"}, "y\nn\n");
  EXPECT_EQ(refused.exitCode, 0);
  EXPECT_NE(refused.out.find(targetLine("HDD#1", grub.path(), "GRUB 2 (boot.img)") +
                             " check disk information. ready ?"),
            std::string::npos)
      << refused.out;
  EXPECT_NE(refused.out.find(" HDD#1 sectors 2-14 hold a GRUB 2 core image, which this install overwrites.\n"
                             " Keep a copy with bu=FILE (tohdd FILE puts it back), or answer n.\n"
                             " sure ?  Y/N ? "),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(contentsOf(grub.path()), before);

  // With a copy named, the warning names the core image and no more.
  const KavrexResult copied =
      runIn(dir, {"--hdd", grub.path().string(), "inst", "bu=grub.bak"}, "y\nn\n");
  EXPECT_NE(copied.out.find("hold a GRUB 2 core image"), std::string::npos);
  EXPECT_EQ(copied.out.find("Keep a copy"), std::string::npos);
}

// A loop device is named by its node, its size and the file the kernel says
// it stands for.
TEST(NamedTargets, ALoopDeviceIsNamedBySizeAndWhatItIs) {
  TempDir dir;
  const DiskImage image = partitionedDisk(dir, "loop.img");
  std::string whyNot;
  std::optional<LoopDevice> loop = LoopDevice::attach(image.path(), whyNot);
  if (!loop) GTEST_SKIP() << whyNot;
  const Bytes before = contentsOf(image.path());
  const KavrexResult result = runIn(dir, {"--hdd", loop->path().string(), "V1", "inst"}, "n\n");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::string expected = "HDD#1 = " + loop->path().string() + ", 67.1 MB (131072 sectors), loop device of " +
                               fs::canonical(image.path()).string() + "; replaces: zeros (no boot code)\n";
  EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
  EXPECT_EQ(contentsOf(image.path()), before);
}

// The model comes from the kernel's entry of the device (here a sysfs tree
// of the test's own for the loop device's number).
TEST(NamedTargets, AHostDiskIsNamedByItsModel) {
  TempDir dir;
  const DiskImage image = partitionedDisk(dir, "disk.img");
  std::string whyNot;
  std::optional<LoopDevice> loop = LoopDevice::attach(image.path(), whyNot);
  if (!loop) GTEST_SKIP() << whyNot;
  std::string number;
  std::ifstream("/sys/class/block/" + loop->path().filename().string() + "/dev") >> number;
  const fs::path device = dir / "sys" / "dev" / "block" / number / "device";
  fs::create_directories(device);
  std::ofstream(device / "model") << "WDC WD800JB-00JJC0  \n";
  const KavrexResult result =
      runIn(dir, {"--sysfs-root", (dir / "sys").string(), "--hdd", loop->path().string(), "inst"}, "n\n");
  EXPECT_NE(result.out.find("HDD#1 = " + loop->path().string() + ", 67.1 MB (131072 sectors), WDC WD800JB-00JJC0;"),
            std::string::npos)
      << result.out;
}

// fdinst writes sector 1 of A: with nothing behind the code: a hard disk
// image there, or a diskette holding a table, is refused before the
// question, and so are bu= and buonly, which fdinst does not honour.
TEST(NamedTargets, FdinstRefusesWhatIsNoDiskette) {
  TempDir dir;
  DiskImage big(dir / "big.img", 4194304);  // 2 GiB
  partitionWithSfdisk(big.path(), "label: dos\nstart=2048, type=83\n");
  DiskImage tabled(dir / "tabled.img", 1440);  // 720 KiB, a standard size
  partitionWithSfdisk(tabled.path(), "label: dos\nstart=63, type=1\n");
  DiskImage floppy(dir / "fd.img", 2880, ImageGeometry{.heads = 2, .sectorsPerTrack = 18});
  const DiskImage disk = partitionedDisk(dir, "hdd.img");
  struct Case {
    std::vector<std::string> words;
    const DiskImage* target;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {{"fdinst"}, &big, " FD(A:) " + big.path().string() + " is 2.1 GB, no diskette size: not installed.\n"},
      {{"V1", "fdinst"}, &big, " FD(A:) " + big.path().string() + " is 2.1 GB, no diskette size: not installed.\n"},
      {{"fdinst"}, &tabled, " FD(A:) " + tabled.path().string() + " holds a partition table: not installed.\n"},
      {{"fdinst", "buonly"}, &floppy, " bu= and buonly are for the hard disk installs: FD(A:) not installed.\n"},
      {{"V1", "fdinst", "bu=copy.bak"}, &floppy,
       " bu= and buonly are for the hard disk installs: FD(A:) not installed.\n"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& word : c.words) trace += word + " ";
    SCOPED_TRACE(trace + c.target->path().filename().string());
    const auto before = firstTrackOf(*c.target);
    const KavrexResult result = runIn(dir, withDrives(c.words, {disk.path()}, c.target->path()), "y\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, c.refusal);
    EXPECT_EQ(firstTrackOf(*c.target), before);
    EXPECT_FALSE(fs::exists(dir / "copy.bak"));
  }
  // A diskette that V1 fdinst wrote carries the disk's table behind the V1
  // code, and takes the next install.
  ASSERT_EQ(runIn(dir, withDrives({"--yes", "V1", "fdinst"}, {disk.path()}, floppy.path()), std::nullopt).exitCode, 0);
  const KavrexResult again = runIn(dir, withDrives({"V1", "fdinst"}, {disk.path()}, floppy.path()), "y\n");
  EXPECT_EQ(again.exitCode, 0) << again.out;
  EXPECT_NE(again.out.find(targetLine("A:", floppy.path(), "kavrex V1")), std::string::npos) << again.out;
}

// A probe of sector 2 for a GPT header that fails says nothing: the
// install's first line comes first.
TEST(NamedTargets, TheGptProbeReadsSilently) {
  TempDir dir;
  const DiskImage disk = partitionedDisk(dir, "hdd.img");
  for (const char* iplType : {"V1", "V2"}) {
    SCOPED_TRACE(iplType);
    const KavrexResult result =
        runIn(dir, {"--hdd", disk.path().string(), "--fault", "read@1", iplType, "inst"}, "n\n");
    EXPECT_TRUE(result.out.starts_with(" install " + std::string(iplType) + " IPL to HDD#1 ")) << result.out;
  }
}

// Return on a partition that cannot start, in the test mode and in the
// tool's power-on: the disk stays as it was, byte for byte.
TEST(NamedTargets, AStartThatIsToFailWritesNothing) {
  TempDir dir;
  DiskImage disk(dir / "hdd.img", kDiskSectors);
  partitionWithSfdisk(disk.path(), "label: dos\nstart=2048, size=20000, type=6, bootable\nstart=30000, size=20000, type=6\n");
  ASSERT_EQ(runIn(dir, {"--hdd", disk.path().string(), "--yes", "inst"}, std::nullopt).exitCode, 0);
  const Bytes before = contentsOf(disk.path());
  for (const char* mode : {"quorvane2", "--boot"}) {
    SCOPED_TRACE(mode);
    const KavrexResult result = runIn(dir, {"--hdd", disk.path().string(), mode}, "down\nenter\n");
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(contentsOf(disk.path()), before);
    if (std::string(mode) == "--boot") {
      EXPECT_NE(result.out.find("boot fail, bootable partition"), std::string::npos) << result.out;
    }
  }
}

// At a terminal, with the output going to a file, the question (and the
// drive it is about) shows on the terminal, and the file keeps the dialogue.
TEST(NamedTargets, AQuestionReachesTheTerminalWhenTheOutputGoesToAFile) {
  TempDir dir;
  const DiskImage disk = partitionedDisk(dir, "hdd.img");
  const std::string command = shellQuoted(kavrexBinary().string()) + " --hdd " + shellQuoted(disk.path().string()) +
                              " tofile " + shellQuoted((dir / "x.bak").string()) + " > " +
                              shellQuoted((dir / "log").string()) + "; echo status $?; sleep 30";
  TmuxSession session(dir.path(), command, 80, 25);
  ASSERT_TRUE(session.waitForText(" sure  Y/N ?")) << session.screen();
  session.sendKeys({"y", "Enter"});
  ASSERT_TRUE(session.waitForText("status 0")) << session.screen();
  EXPECT_TRUE(fs::exists(dir / "x.bak"));
  std::ifstream logFile(dir / "log");
  const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find(" sure  Y/N ? "), std::string::npos) << log;
  EXPECT_NE(log.find("write Ok."), std::string::npos) << log;
  EXPECT_EQ(session.screen().find("write Ok."), std::string::npos) << session.screen();
}

}  // namespace
}  // namespace kavrex::test

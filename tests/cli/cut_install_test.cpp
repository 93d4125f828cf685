// inst V2 killed (SIGKILL, by --fault kill@LBA) just before each of its
// disk writes, with and without bu=, over four kinds of boot code the disk
// held before: what --boot then starts, cut point by cut point. A cut must
// leave the old boot code, the new menu, or the active partition started
// by the V2 stage's fallback: never boot code that runs on without end.
// With bu= the disk left is the same, and the copy left restores the disk
// as it was.

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/v2_layout.hpp"
#include "tool/run/exit_codes.hpp"
#include "tests/boot/v2_symbol_map.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/cli/install_cli.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kCylinder = 16 * 63;
constexpr std::uint64_t kDiskSectors = 20 * kCylinder;
const std::string kYesToAll = "y\ny\ny\ny\ny\ny\n";
const std::string kPartitionStarted =
    "started the boot sector at LBA 1008 of HDD#1 (partition 1) with DL = 80h\n";

// What the disk held before the install.
enum class Before {
  plainMbr,   // SYSLINUX's MBR code, which starts the active partition
  v1,         // kavrex's V1, installed by the tool
  olderV2,    // a V2 block whose sectors 4 and 14 differ from the carried one
  v2ZeroArea  // a V2 stage over an all-zero area, as a cut of an earlier install left
};

// What --boot starts.
enum class Starts {
  partition,  // the active partition: by the plain MBR, or by the V2 stage's fallback
  v1Menu,     // the V1 menu, the old boot code
  olderMenu,  // the older V2 block's menu, the old boot code
  newMenu,    // the menu just installed
  nothing,    // anything else: a hang, a stop, another partition
};

const char* nameOf(Starts starts) {
  switch (starts) {
    case Starts::partition: return "the active partition";
    case Starts::v1Menu: return "the V1 menu";
    case Starts::olderMenu: return "the older V2 menu";
    case Starts::newMenu: return "the new menu";
    case Starts::nothing: break;
  }
  return "nothing";
}

void PrintTo(Starts starts, std::ostream* out) { *out << nameOf(starts); }

// One cut point: the LBA whose write the kill came before (none: the
// install ran to its end), and what --boot starts then for each kind of
// boot code before, in the order of Before.
struct CutPoint {
  std::optional<std::uint64_t> killBefore;
  std::array<Starts, 4> starts;
};

constexpr Starts P = Starts::partition;
constexpr Starts V1 = Starts::v1Menu;
constexpr Starts O = Starts::olderMenu;
constexpr Starts N = Starts::newMenu;

// The install writes sectors 2 to 14 (LBA 1-13), then sector 1 (LBA 0). Up
// to the last write sector 1 holds the old code: the plain MBR and V1 start
// as before; a V2 stage finds an area that fails its check (partly new, or
// all zero and so without the signature mark) and falls back to the active
// partition, until every sector of the area is the new one.
const std::vector<CutPoint> kCutPoints = {
    //                plain  V1  older V2  V2, zero area
    {1, /*sector 2*/ {P, V1, O, P}},
    {2, /*sector 3*/ {P, V1, P, P}},
    {3, /*sector 4*/ {P, V1, P, P}},
    {4, /*sector 5*/ {P, V1, P, P}},
    {5, /*sector 6*/ {P, V1, P, P}},
    {6, /*sector 7*/ {P, V1, P, P}},
    {7, /*sector 8*/ {P, V1, P, P}},
    {8, /*sector 9*/ {P, V1, P, P}},
    {9, /*sector 10*/ {P, V1, P, P}},
    {10, /*sector 11*/ {P, V1, P, P}},
    {11, /*sector 12*/ {P, V1, P, P}},
    {12, /*sector 13*/ {P, V1, P, P}},
    {13, /*sector 14*/ {P, V1, P, P}},
    {0, /*sector 1*/ {P, V1, N, N}},
    {std::nullopt, /*none*/ {N, N, N, N}},
};

// The older block: its banner says 2.00, and a byte of the filler at the
// end of the checksummed range (sector 14) is set; the checksum fits it.
std::vector<std::uint8_t> olderV2Segment() {
  std::vector<std::uint8_t> segment = preparedV2Segment(0x80);
  segment.at(v2Symbol("bannerText") + kMenuBanner.size() - 1) = '0';
  segment.at(v2::ChecksumEnd - 6) = 0x01;
  store16(segment, v2::iplChecksum, iplChecksumOfSegment(segment));
  return segment;
}

std::string olderBannerRow() {
  std::string row = kMenuBannerRow;
  row.back() = '0';
  return row;
}

Starts startsOf(const KavrexResult& boot) {
  if (boot.exitCode == 0 && boot.out == kPartitionStarted) return Starts::partition;
  if (boot.exitCode != tool::kExitKeysRanOut) return Starts::nothing;
  if (boot.out.find(kMenuBannerRow + "\n") != std::string::npos) return Starts::newMenu;
  if (boot.out.find(olderBannerRow() + "\n") != std::string::npos) return Starts::olderMenu;
  const bool v1Grid = boot.out.find("*A#11 06\n") != std::string::npos;
  return v1Grid && boot.out.find("Quorvane") == std::string::npos ? Starts::v1Menu : Starts::nothing;
}

class CutInstall : public ::testing::TestWithParam<Before> {
 protected:
  void SetUp() override {
    DiskImage disk(image_, kDiskSectors);
    disk.setPrimary(0, {.type = 0x06, .startLba = kCylinder, .sizeSectors = 2 * kCylinder, .active = true});
    disk.setPrimary(1, {.type = 0x83, .startLba = 3 * kCylinder, .sizeSectors = 2 * kCylinder});
    disk.placeBootSector(kCylinder, fixturePbr());
    switch (GetParam()) {
      case Before::plainMbr:
        disk.installMbrCode(syslinuxMbrCode());
        break;
      case Before::v1:
        ASSERT_EQ(run({"V1", "inst"}).exitCode, 0);
        break;
      case Before::olderV2:
        writeV2Install(disk, olderV2Segment());
        break;
      case Before::v2ZeroArea:
        installV2(disk, 0x80);
        for (std::uint64_t lba = 1; lba <= v2::kExtraSectors; ++lba) {
          disk.writeSector(lba, Bytes(kSectorBytes, 0));
        }
        break;
    }
    before_ = contentsOf(image_);
  }

  KavrexResult run(std::vector<std::string> words, const std::string& input = kYesToAll) const {
    std::vector<std::string> args = {"--sysfs-root", (dir_ / "no-sysfs").string(), "--hdd", image_.string()};
    args.insert(args.end(), words.begin(), words.end());
    return runIn(dir_, args, input);
  }

  // The install, cut before `cut` if one is given; the disk it left.
  Bytes cutInstall(const CutPoint& cut, bool withCopy) {
    writeImage(image_, before_);
    fs::remove(copy_);
    std::vector<std::string> words;
    if (cut.killBefore) words = {"--fault", "kill@" + std::to_string(*cut.killBefore)};
    words.push_back("inst");
    if (withCopy) words.push_back("bu=" + copy_.string());
    const KavrexResult result = run(words);
    if (cut.killBefore) {
      EXPECT_EQ(result.signal, SIGKILL) << result.out;
    } else {
      EXPECT_EQ(result.exitCode, 0) << result.out;
    }
    return contentsOf(image_);
  }

  void expectCopyRestores() {
    const KavrexResult restore = run({"tohdd", copy_.string()});
    EXPECT_EQ(restore.exitCode, 0) << restore.out;
    EXPECT_TRUE(contentsOf(image_) == before_) << "the copy did not give the disk back";
  }

  static void writeImage(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  TempDir dir_;
  fs::path image_ = dir_ / "hdd.img";
  fs::path copy_ = dir_ / "copy.bak";
  Bytes before_;
};

TEST_P(CutInstall, EveryCutLeavesADiskThatStarts) {
  for (const CutPoint& cut : kCutPoints) {
    SCOPED_TRACE(cut.killBefore ? "killed before writing LBA " + std::to_string(*cut.killBefore)
                                : std::string("not killed"));
    const Bytes left = cutInstall(cut, false);
    const Starts expected = cut.starts[static_cast<std::size_t>(GetParam())];
    const KavrexResult boot = run({"--boot"}, "");
    EXPECT_EQ(startsOf(boot), expected) << "--boot gave exit " << boot.exitCode << ":\n" << boot.out;

    EXPECT_TRUE(cutInstall(cut, true) == left) << "bu= changed what the cut leaves";
    expectCopyRestores();
  }
}

std::string beforeName(const ::testing::TestParamInfo<Before>& param) {
  constexpr std::array<const char*, 4> names = {"PlainMbr", "V1", "OlderV2", "V2StageOverAZeroArea"};
  return names[static_cast<std::size_t>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(Before, CutInstall,
                         ::testing::Values(Before::plainMbr, Before::v1, Before::olderV2, Before::v2ZeroArea),
                         beforeName);

}  // namespace
}  // namespace kavrex::test

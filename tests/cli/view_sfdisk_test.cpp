// view of images partitioned by the real sfdisk agrees with sfdisk's own
// listing: every partition, primary or logical, at the same absolute start
// with the same size and type, numbered alike (primaries 1-4 by their slot,
// logical drives from 5 in chain order), and no row sfdisk does not know.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

struct Partition {
  unsigned type = 0;
  long startLba = 0;
  long sizeSectors = 0;
  friend bool operator==(const Partition&, const Partition&) = default;
};

std::ostream& operator<<(std::ostream& out, const Partition& p) {
  return out << "type " << std::hex << p.type << std::dec << " start " << p.startLba << " size "
             << p.sizeSectors;
}

using Listing = std::map<int, Partition>;  // by partition number

// "<image>N : start=S, size=Z, type=T[, bootable]" lines of sfdisk --dump.
Listing sfdiskListing(const std::filesystem::path& image) {
  const std::regex line(R"((\d+) : start=\s*(\d+), size=\s*(\d+), type=([0-9a-f]+))");
  Listing listing;
  std::istringstream dump(sfdiskDump(image));
  for (std::string text; std::getline(dump, text);) {
    if (text.rfind(image.string(), 0) != 0) continue;
    std::smatch m;
    if (!std::regex_search(text, m, line)) continue;
    listing[std::stoi(m[1])] = {static_cast<unsigned>(std::stoul(m[4], nullptr, 16)),
                                std::stol(m[2]), std::stol(m[3])};
  }
  return listing;
}

// view's rows of a used entry: number, type, then the first two
// "N(M)" columns, the absolute start and the size.
Listing viewListing(const std::string& out) {
  const std::regex row(
      R"(^ ?(\d+) ([0-9A-F]{2}) .*?\s(-?\d+)\(\s*-?\d+\)\s+(-?\d+)\(\s*-?\d+\) )");
  Listing listing;
  std::istringstream lines(out);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    if (!std::regex_search(text, m, row)) continue;
    const Partition partition{static_cast<unsigned>(std::stoul(m[2], nullptr, 16)),
                              std::stol(m[3]), std::stol(m[4])};
    if (partition.type != 0) listing[std::stoi(m[1])] = partition;
  }
  return listing;
}

struct LayoutCase {
  const char* name;
  std::uint64_t sectors;
  // The partitions after "label: dos", one a line, each as "N : fields"
  // with N its number; the image's path is put before N.
  std::vector<std::string> lines;
  std::size_t extendedTables;  // what viewall shows besides the MBR
};

void PrintTo(const LayoutCase& layout, std::ostream* out) { *out << layout.name; }

// On an image file sfdisk records C/H/S for 255 heads and 63 sectors; the
// scan reads the tables by that C/H/S, so the drive is given that geometry
// unless the image is big enough for the BIOS to report it anyway.
std::optional<std::string> geometryFor(std::uint64_t sectors) {
  constexpr std::uint64_t kCylinderSectors = 255 * 63;
  constexpr std::uint64_t kReportedAnyway = 8256ull * 1008;
  if (sectors >= kReportedAnyway) return std::nullopt;
  return std::to_string(sectors / kCylinderSectors) + ",255,63";
}

class ViewSfdisk : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ViewSfdisk, ViewAgreesWithSfdisk) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  DiskImage image(dir / "disk.img", c.sectors);
  std::string script = "label: dos\n";
  for (const std::string& line : c.lines) script += image.path().string() + line + "\n";
  partitionWithSfdisk(image.path(), script);
  const Listing expected = sfdiskListing(image.path());
  ASSERT_FALSE(expected.empty());

  std::vector<std::string> args = {"--hdd", image.path().string()};
  if (const auto geometry = geometryFor(c.sectors)) {
    args.insert(args.end(), {"--geometry", *geometry});
  }
  std::vector<std::string> view = args;
  view.push_back("view");
  const KavrexResult shown = runKavrex(view);
  ASSERT_EQ(shown.exitCode, 0) << shown.out << shown.err;
  EXPECT_EQ(shown.err, "");
  EXPECT_EQ(viewListing(shown.out), expected) << shown.out;

  std::vector<std::string> viewAll = args;
  viewAll.push_back("viewall");
  const KavrexResult all = runKavrex(viewAll);
  ASSERT_EQ(all.exitCode, 0);
  std::size_t extendedBlocks = 0;
  for (std::size_t at = all.out.find("HDD0ext"); at != std::string::npos;
       at = all.out.find("HDD0ext", at + 1)) {
    ++extendedBlocks;
  }
  EXPECT_EQ(extendedBlocks, c.extendedTables) << all.out;
}

constexpr std::uint64_t kSmallDisk = 40 * 255 * 63;     // 313 MiB, 40 cylinders
constexpr std::uint64_t kLargeDisk = 20ull * 1024 * 2048;  // 20 GiB, past CHS reach

INSTANTIATE_TEST_SUITE_P(
    Layouts, ViewSfdisk,
    ::testing::Values(
        LayoutCase{"ExtendedBetweenPrimaries",
                   kSmallDisk,
                   {"1 : start=2048, size=40960, type=83, bootable",
                    "2 : start=43008, size=400000, type=5",
                    "3 : start=450560, size=100000, type=c",
                    "5 : size=30000, type=83",
                    "6 : size=50000, type=7",
                    "7 : size=20000, type=82"},
                   3},
        LayoutCase{"ExtendedFirstWithManyLogicalDrives",
                   kSmallDisk,
                   {"1 : start=2048, size=500000, type=5",
                    "4 : start=520192, size=100000, type=83",
                    "5 : size=10000, type=6",
                    "6 : size=20000, type=b",
                    "7 : size=4096, type=82",
                    "8 : size=30000, type=83",
                    "9 : size=8192, type=7",
                    "10 : size=12345, type=c",
                    "11 : size=50000, type=83",
                    "12 : size=2048, type=e"},
                   8},
        LayoutCase{"AllFourPrimariesWithoutExtended",
                   kSmallDisk,
                   {"1 : start=2048, size=100000, type=7", "2 : start=104448, size=100000, type=83",
                    "3 : start=206848, size=100000, type=82, bootable",
                    "4 : start=309248, size=100000, type=c"},
                   0},
        // Tables beyond the C/H/S range are read through the extensions.
        LayoutCase{"LogicalDrivesPastChsReach",
                   kLargeDisk,
                   {"1 : start=2048, size=4194304, type=7, bootable",
                    "2 : start=4196352, size=37000000, type=5",
                    "5 : size=8388608, type=83",
                    "6 : size=8388608, type=83",
                    "7 : size=2097152, type=82",
                    "8 : size=1000000, type=b"},
                   4}),
    [](const ::testing::TestParamInfo<LayoutCase>& layout) { return std::string(layout.param.name); });

}  // namespace
}  // namespace kavrex::test

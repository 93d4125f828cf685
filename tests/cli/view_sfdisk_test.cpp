// view of images partitioned by the real sfdisk agrees with sfdisk's own
// listing: every partition, primary or logical, at the same absolute start
// with the same size and type, numbered alike (primaries 1-4 by their slot,
// logical drives from 5 in chain order), and no row sfdisk does not know.
// On a table of image sizes, made by sfdisk or fdisk under the drive's
// default geometry, so do the tables of viewall and dump; the geometry check
// names exactly the partitions whose recorded C/H/S the BIOS geometry
// misreads; and tofile then tohdd gives the image back byte for byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/partition_entry.hpp"

#include "tests/support/disk_image.hpp"
#include "tests/support/host_tool.hpp"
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

  // sfdisk records C/H/S for 255 heads, the drive's BIOS (SeaBIOS's rule)
  // may have fewer: the tables are read by LBA all the same.
  const std::vector<std::string> args = {"--hdd", image.path().string()};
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

// ---- A table of image sizes, each with primaries and logical drives.

using Bytes = std::vector<std::uint8_t>;

struct ImageCase {
  const char* name;
  std::uint64_t mebibytes;
  // Without fdisk answers: sfdisk makes the first primary (from 1 MiB, type
  // 06h, active), the extended partition right behind it, a primary (0Ch)
  // behind that, and logical drives (83h, 07h, 0Bh) inside, sizes in MiB.
  std::uint64_t firstMiB;
  std::uint64_t extendedMiB;
  std::uint64_t thirdMiB;
  std::vector<std::uint64_t> logicalMiB;
  // With them: fdisk, recording C/H/S for 16 heads and 63 sectors.
  const char* fdiskAnswers;
  bool chsForTheBios;  // the recorded C/H/S are those of the BIOS geometry
};

void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

std::string sfdiskScript(const ImageCase& c, const std::filesystem::path& image) {
  constexpr std::uint64_t kMiB = 2048;
  const char* logicalTypes[] = {"83", "7", "b"};
  const std::string dev = image.string();
  std::ostringstream script;
  script << "label: dos\n"
         << dev << "1 : start=" << kMiB << ", size=" << c.firstMiB * kMiB << ", type=6, bootable\n"
         << dev << "2 : start=" << (1 + c.firstMiB) * kMiB << ", size=" << c.extendedMiB * kMiB
         << ", type=5\n"
         << dev << "3 : start=" << (1 + c.firstMiB + c.extendedMiB) * kMiB << ", size=" << c.thirdMiB * kMiB
         << ", type=c\n";
  for (std::size_t i = 0; i < c.logicalMiB.size(); ++i) {
    script << dev << (5 + i) << " : size=" << c.logicalMiB[i] * kMiB << ", type=" << logicalTypes[i % 3] << "\n";
  }
  return script.str();
}

// The partition tables of a disk as a display shows them: the MBR first,
// then the extended tables in chain order, each with its four entries.
struct ShownTable {
  bool extended = false;
  long lba = 0;
  std::vector<Partition> entries;  // type, start as stored, size
};

// The partitions the tables hold, numbered as sfdisk numbers them: the MBR's
// entries by slot, the logical drives from 5 in chain order, each at its
// absolute start.
Listing listingOfTables(const std::vector<ShownTable>& tables) {
  Listing listing;
  int logical = 0;
  for (const ShownTable& table : tables) {
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      Partition entry = table.entries[i];
      if (entry.type == 0) continue;
      if (!table.extended) {
        listing[static_cast<int>(i + 1)] = entry;
      } else if (entry.type != kPartitionTypeExtended) {
        entry.startLba += table.lba;
        listing[5 + logical++] = entry;
      }
    }
  }
  return listing;
}

// Walks a display's output: a line `heading` matches opens a section, the
// lines `content` matches behind an open one belong to it.
template <typename OnHeading, typename OnContent>
void readSections(const std::string& out, const std::regex& heading, const std::regex& content,
                  OnHeading onHeading, OnContent onContent) {
  bool open = false;
  std::istringstream lines(out);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    if (std::regex_search(text, m, heading)) {
      onHeading(m);
      open = true;
    } else if (open && std::regex_search(text, m, content)) {
      onContent(m);
    }
  }
}

// viewall's blocks: "HDD0mbr ... LBA=n(..." or "HDD0ext ...", then the rows.
std::vector<ShownTable> viewAllTables(const std::string& out) {
  const std::regex block(R"(^HDD\d(mbr|ext)  C/H/S=\d+/\d+/\d+ LBA=(\d+)\()");
  const std::regex row(R"(^ ?(\d+) ([0-9A-F]{2}) .*?\s(-?\d+)\(\s*-?\d+\)\s+(-?\d+)\(\s*-?\d+\) )");
  std::vector<ShownTable> tables;
  readSections(
      out, block, row, [&](const std::smatch& m) { tables.push_back({m[1] == "ext", std::stol(m[2]), {}}); },
      [&](const std::smatch& m) {
        tables.back().entries.push_back(
            {static_cast<unsigned>(std::stoul(m[2], nullptr, 16)), std::stol(m[3]), std::stol(m[4])});
      });
  return tables;
}

// dump's records: the heading with the LBA, then 32 lines of 16 bytes.
struct DumpedSector {
  long lba = 0;
  Bytes bytes;
};

std::vector<DumpedSector> dumpedSectors(const std::string& out) {
  const std::regex heading(R"(^HDD#\d+  C/H/S=\d+/\d+/\d+ LBA=(\d+)\()");
  const std::regex hexLine(R"(^[0-9A-F]{3}:((?: [0-9A-F]{2}){16}))");
  std::vector<DumpedSector> sectors;
  readSections(
      out, heading, hexLine, [&](const std::smatch& m) { sectors.push_back({std::stol(m[1]), {}}); },
      [&](const std::smatch& m) {
        std::istringstream bytes(m[1]);
        for (std::string byte; bytes >> byte;) {
          sectors.back().bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
        }
      });
  return sectors;
}

std::vector<ShownTable> tablesOfSectors(const std::vector<DumpedSector>& sectors) {
  std::vector<ShownTable> tables;
  for (const DumpedSector& sector : sectors) {
    ShownTable& table = tables.emplace_back(ShownTable{!tables.empty(), sector.lba, {}});
    for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
      const PartitionEntry entry = loadPartitionEntry(sector.bytes, i);
      table.entries.push_back({entry.type, static_cast<long>(entry.startLba), static_cast<long>(entry.sizeSectors)});
    }
  }
  return tables;
}

// sfdisk's own reading of the C/H/S each partition records.
struct RecordedChs {
  long start = 0;
  long end = 0;
  Chs startChs;
  Chs endChs;
};

std::map<int, RecordedChs> sfdiskChs(const std::filesystem::path& image) {
  const auto run = runTool("sfdisk", image,
                           {"--list", "-o", "Device,Start,End,Start-C/H/S,End-C/H/S", image.string()}, {});
  const std::regex line(R"(^\S*?(\d+)\s+(\d+)\s+(\d+)\s+(\d+)/(\d+)/(\d+)\s+(\d+)/(\d+)/(\d+)\s*$)");
  std::map<int, RecordedChs> recorded;
  std::istringstream lines(run.output);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    if (text.rfind(image.string(), 0) != 0 || !std::regex_search(text, m, line)) continue;
    auto chs = [&](int at) {
      return Chs{static_cast<std::uint16_t>(std::stoi(m[at])), static_cast<std::uint8_t>(std::stoi(m[at + 1])),
                 static_cast<std::uint8_t>(std::stoi(m[at + 2]))};
    };
    recorded[std::stoi(m[1])] = {std::stol(m[2]), std::stol(m[3]), chs(4), chs(7)};
  }
  return recorded;
}

struct BiosGeometry {
  long heads = 0;
  long sectors = 0;
};

BiosGeometry listedGeometry(const std::filesystem::path& image) {
  const KavrexResult listed = runKavrex({"--list-drives", "--hdd", image.string()});
  std::smatch m;
  const std::regex chs(R"(C/H/S \d+/(\d+)/(\d+))");
  if (!std::regex_search(listed.out, m, chs)) return {};
  return {std::stol(m[1]), std::stol(m[2])};
}

// Whether a recorded C/H/S addresses `lba` under the BIOS geometry; the
// marker cylinder 1023 stands for any sector at or beyond it.
bool addresses(const Chs& recorded, long lba, const BiosGeometry& bios) {
  const long cylinder = lba / (bios.heads * bios.sectors);
  if (cylinder >= 1023 && recorded.cylinder == 1023) return true;
  return recorded == Chs{static_cast<std::uint16_t>(cylinder),
                         static_cast<std::uint8_t>(lba / bios.sectors % bios.heads),
                         static_cast<std::uint8_t>(lba % bios.sectors + 1)};
}

// The partitions the check's entry lines name: an MBR entry by its slot, a
// logical drive by its LBAs; links (type 05 in an extended table) are no
// partition of sfdisk's.
std::set<int> namedByCheck(const std::string& out, const std::map<int, RecordedChs>& partitions) {
  const std::regex mbrLine(R"(^   mbr entry (\d) \()");
  const std::regex extLine(R"(^   ext LBA=\d+ entry \d \(([0-9A-F]{2})\):)");
  const std::regex lba(R"(LBA (\d+))");
  std::set<int> named;
  std::istringstream lines(out);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    if (std::regex_search(text, m, mbrLine)) {
      named.insert(std::stoi(m[1]));
      continue;
    }
    if (!std::regex_search(text, m, extLine) || m[1] == "05") continue;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), lba); it != std::sregex_iterator(); ++it) {
      const long at = std::stol((*it)[1]);
      for (const auto& [number, p] : partitions) {
        if (p.start == at || p.end == at) named.insert(number);
      }
    }
  }
  return named;
}

// Every sector of the image that holds a byte other than zero, read by the
// data extents of the sparse file.
std::map<std::uint64_t, Bytes> nonZeroSectors(const std::filesystem::path& image) {
  std::map<std::uint64_t, Bytes> sectors;
  const int fd = ::open(image.c_str(), O_RDONLY);
  if (fd < 0) return sectors;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  for (off_t data = ::lseek(fd, 0, SEEK_DATA); data >= 0 && data < size;) {
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    for (off_t at = data - data % kSectorBytes; at < hole; at += kSectorBytes) {
      Bytes sector(kSectorBytes);
      if (::pread(fd, sector.data(), sector.size(), at) != static_cast<ssize_t>(sector.size())) break;
      if (std::any_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b != 0; })) {
        sectors[static_cast<std::uint64_t>(at) / kSectorBytes] = sector;
      }
    }
    data = ::lseek(fd, hole, SEEK_DATA);
  }
  ::close(fd);
  return sectors;
}

KavrexResult kavrexIn(const TempDir& dir, const DiskImage& image, std::vector<std::string> words,
                      std::string answers = {}) {
  KavrexRun run;
  run.args = {"--hdd", image.path().string()};
  run.args.insert(run.args.end(), words.begin(), words.end());
  run.input = std::move(answers);
  run.workingDir = dir.path();
  return runKavrexWith(run);
}

constexpr const char* kCheckHeading = " entries whose C/H/S do not address their LBA";

class SfdiskImages : public ::testing::TestWithParam<ImageCase> {
 protected:
  SfdiskImages() : image_(dir_ / "disk.img", GetParam().mebibytes * 2048) {
    const ImageCase& c = GetParam();
    if (c.fdiskAnswers != nullptr) {
      partitionWithFdisk(image_.path(), c.fdiskAnswers, 16, 63);
    } else {
      partitionWithSfdisk(image_.path(), sfdiskScript(c, image_.path()));
    }
    expected_ = sfdiskListing(image_.path());
  }

  TempDir dir_;
  DiskImage image_;
  Listing expected_;
};

TEST_P(SfdiskImages, ViewViewallAndDumpListEveryPartitionAsSfdiskDoes) {
  ASSERT_GE(expected_.size(), 5u) << "primaries and at least two logical drives";
  ASSERT_GE(expected_.rbegin()->first, 6);

  const KavrexResult view = kavrexIn(dir_, image_, {"view"});
  ASSERT_EQ(view.exitCode, 0) << view.out << view.err;
  EXPECT_EQ(view.err, "");
  EXPECT_EQ(viewListing(view.out), expected_) << view.out;

  const KavrexResult all = kavrexIn(dir_, image_, {"viewall"});
  ASSERT_EQ(all.exitCode, 0);
  EXPECT_EQ(listingOfTables(viewAllTables(all.out)), expected_) << all.out;

  const KavrexResult dump = kavrexIn(dir_, image_, {"dump"});
  ASSERT_EQ(dump.exitCode, 0);
  const std::vector<DumpedSector> sectors = dumpedSectors(dump.out);
  for (const DumpedSector& sector : sectors) {
    EXPECT_EQ(sector.bytes, image_.readSector(static_cast<std::uint64_t>(sector.lba))) << "LBA " << sector.lba;
  }
  EXPECT_EQ(listingOfTables(tablesOfSectors(sectors)), expected_) << dump.out;
}

TEST_P(SfdiskImages, TheGeometryCheckNamesThePartitionsTheBiosGeometryMisreads) {
  const std::map<int, RecordedChs> recorded = sfdiskChs(image_.path());
  ASSERT_EQ(recorded.size(), expected_.size());
  const BiosGeometry bios = listedGeometry(image_.path());
  ASSERT_GT(bios.heads, 0);
  std::set<int> misread;
  for (const auto& [number, p] : recorded) {
    if (!addresses(p.startChs, p.start, bios) || !addresses(p.endChs, p.end, bios)) misread.insert(number);
  }
  EXPECT_EQ(misread.empty(), GetParam().chsForTheBios) << "the image is not what the case says";

  const KavrexResult view = kavrexIn(dir_, image_, {"view"});
  ASSERT_EQ(view.exitCode, 0);
  EXPECT_EQ(namedByCheck(view.out, recorded), misread) << view.out;
  const bool checked = view.out.find(kCheckHeading) != std::string::npos;
  EXPECT_EQ(checked, !misread.empty()) << view.out;
  EXPECT_EQ(view.out.find(" V1 cannot start") != std::string::npos, checked);
}

TEST_P(SfdiskImages, TofileThenTohddGivesTheImageBackByteForByte) {
  const std::map<std::uint64_t, Bytes> before = nonZeroSectors(image_.path());
  ASSERT_FALSE(before.empty());
  const KavrexResult saved = kavrexIn(dir_, image_, {"tofile", "disk.bak"}, "y\n");
  ASSERT_EQ(saved.exitCode, 0) << saved.out << saved.err;
  ASSERT_NE(saved.out.find(" file 'disk.bak' write Ok."), std::string::npos) << saved.out;
  EXPECT_EQ(nonZeroSectors(image_.path()), before) << "tofile wrote to the disk";

  for (const auto& [lba, sector] : before) image_.writeSector(lba, Bytes(kSectorBytes, 0));
  const KavrexResult restored = kavrexIn(dir_, image_, {"tohdd", "disk.bak"}, "y\ny\ny\ny\ny\ny\n");
  EXPECT_EQ(restored.exitCode, 0) << restored.out << restored.err;
  EXPECT_EQ(restored.out.find("cannot"), std::string::npos) << restored.out;
  EXPECT_EQ(nonZeroSectors(image_.path()), before) << restored.out;
}

// fdisk's answers for a 64 MiB image: a DOS label, an active FAT16 primary
// that ends on a cylinder (so QEMU takes 16 heads and 63 sectors from it),
// an extended partition with two logical drives, and a primary behind it.
constexpr const char* kFdisk64MiB =
    "o\n"
    "n\np\n1\n2048\n+41295\nt\n6\na\n"
    "n\ne\n2\n\n+80000\n"
    "n\nl\n\n+20000\n"
    "n\nl\n\n+20000\n"
    "n\np\n3\n\n\n"
    "w\n";

INSTANTIATE_TEST_SUITE_P(
    Sizes, SfdiskImages,
    ::testing::Values(ImageCase{"Sfdisk16MiB", 16, 4, 9, 2, {3, 3}, nullptr, false},
                      ImageCase{"Sfdisk64MiB", 64, 16, 40, 7, {10, 10, 10}, nullptr, false},
                      ImageCase{"Sfdisk256MiB", 256, 64, 160, 31, {50, 50, 50}, nullptr, false},
                      ImageCase{"Sfdisk2GiB", 2048, 512, 1280, 255, {400, 400, 400}, nullptr, false},
                      // SeaBIOS reports 255 heads from here on: sfdisk's C/H/S agree,
                      // and beyond C/H/S reach it writes the 1023 marker.
                      ImageCase{"Sfdisk6GiB", 6144, 1024, 4096, 1023, {1300, 1300, 1300}, nullptr, true},
                      ImageCase{"Sfdisk20GiB", 20480, 4096, 14336, 2047, {4000, 4000, 4000}, nullptr, true},
                      ImageCase{"Fdisk64MiBForTheBios", 64, 0, 0, 0, {}, kFdisk64MiB, true}),
    [](const ::testing::TestParamInfo<ImageCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace kavrex::test

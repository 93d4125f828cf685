// Every partition table of a disk, from view to tofile to tohdd, on images
// partitioned by the real sfdisk: a chain of 30 tables (more than the
// tool's scan once kept) and an extended partition of type 0Fh (which the
// boot menu does not follow). view lists every logical drive (of the 0Fh
// partition in the backup only; the disk's view keeps its note), the backup
// holds every table, and after every table sector is zeroed tohdd gives the
// image back byte for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/backup_format.hpp"
#include "common/sector_record.hpp"
#include "tests/cli/install_cli.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDiskSectors = 262144;  // 128 MiB
// Fixed, so that a zeroed MBR does not change what the BIOS reports.
const std::string kGeometry = "260,16,63";
const std::string kYesToAll = "y\ny\ny\ny\ny\ny\n";

struct ChainCase {
  const char* name;
  char extendedType;  // sfdisk's type of the extended partition
  int logicals;
  bool listedOnDisk;  // the boot menu, and so the disk's view, follows the chain
};

std::string sfdiskScript(const ChainCase& c) {
  std::string script = "label: dos\n2048,4096,c,*\n,,";
  script += c.extendedType;
  script += "\n";
  for (int i = 0; i < c.logicals; ++i) script += ",2048,83\n";
  return script;
}

// The starts of the logical drives (numbers 5 and up) in sfdisk's dump.
std::set<long> logicalStarts(const fs::path& image) {
  const std::regex line(R"((\d+) : start=\s*(\d+),)");
  std::set<long> starts;
  std::istringstream dump(sfdiskDump(image));
  for (std::string text; std::getline(dump, text);) {
    std::smatch m;
    if (std::regex_search(text, m, line) && std::stoi(m[1]) >= 5) starts.insert(std::stol(m[2]));
  }
  return starts;
}

// The starts of the rows of type 83 in a view: the logical drives listed.
std::set<long> listedStarts(const std::string& view) {
  const std::regex row(R"(^ *\d+ 83 .{25} +(\d+)\()");
  std::set<long> starts;
  std::istringstream lines(view);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    if (std::regex_search(text, m, row)) starts.insert(std::stol(m[1]));
  }
  return starts;
}

std::vector<SectorRecordBytes> tableRecords(const Bytes& backup) {
  std::vector<SectorRecordBytes> records;
  for (std::size_t at = kBackupHeaderBytes; at + kSectorRecordBytes <= backup.size(); at += kSectorRecordBytes) {
    SectorRecordBytes record{};
    std::copy_n(backup.begin() + static_cast<std::ptrdiff_t>(at), kSectorRecordBytes, record.begin());
    if (isPartitionTableKind(recordKind(record))) records.push_back(record);
  }
  return records;
}

class WholeBackup : public ::testing::TestWithParam<ChainCase> {
 protected:
  KavrexResult run(std::vector<std::string> words, const std::string& input = kYesToAll) const {
    std::vector<std::string> args = {"--sysfs-root", (dir_ / "no-sysfs").string(), "--hdd", image_.string(),
                                     "--geometry", kGeometry};
    args.insert(args.end(), words.begin(), words.end());
    return runIn(dir_, args, input);
  }

  TempDir dir_;
  fs::path image_ = dir_ / "disk.img";
  fs::path backup_ = dir_ / "disk.bak";
};

TEST_P(WholeBackup, EveryTableIsListedSavedAndRestored) {
  const ChainCase& c = GetParam();
  DiskImage disk(image_, kDiskSectors);
  partitionWithSfdisk(image_, sfdiskScript(c));
  const std::set<long> logicals = logicalStarts(image_);
  ASSERT_EQ(logicals.size(), static_cast<std::size_t>(c.logicals));
  const Bytes before = contentsOf(image_);

  const KavrexResult view = run({"view"});
  ASSERT_EQ(view.exitCode, 0) << view.out;
  EXPECT_EQ(listedStarts(view.out), c.listedOnDisk ? logicals : std::set<long>{}) << view.out;
  EXPECT_EQ(view.out.find("the boot menu lists no logical drive inside it") != std::string::npos,
            !c.listedOnDisk)
      << view.out;

  const KavrexResult saved = run({"tofile", backup_.string()});
  ASSERT_EQ(saved.exitCode, 0) << saved.out;
  const std::vector<SectorRecordBytes> tables = tableRecords(contentsOf(backup_));
  ASSERT_EQ(tables.size(), logicals.size() + 1) << "the MBR and one table a logical drive";
  std::set<std::uint32_t> tableLbas;
  for (const SectorRecordBytes& table : tables) {
    tableLbas.insert(recordLba(table));
    const Bytes sector = disk.readSector(recordLba(table));
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), recordData(std::span<const std::uint8_t>(table)).begin()))
        << "LBA " << recordLba(table);
  }
  EXPECT_EQ(tableLbas.size(), tables.size());

  KavrexRun viewBackup;
  viewBackup.args = {"view", backup_.string()};
  const KavrexResult listed = runKavrexWith(viewBackup);
  ASSERT_EQ(listed.exitCode, 0) << listed.out;
  EXPECT_EQ(listedStarts(listed.out), logicals) << listed.out;

  for (const std::uint32_t lba : tableLbas) disk.writeSector(lba, Bytes(kSectorBytes, 0));
  const KavrexResult restored = run({"tohdd", backup_.string()});
  EXPECT_EQ(restored.exitCode, 0) << restored.out;
  EXPECT_TRUE(contentsOf(image_) == before) << restored.out;
}

std::string chainName(const ::testing::TestParamInfo<ChainCase>& chain) { return chain.param.name; }

INSTANTIATE_TEST_SUITE_P(Chains, WholeBackup,
                         ::testing::Values(ChainCase{"ThirtyTables", '5', 29, true},
                                           ChainCase{"ExtendedOfType0F", 'f', 5, false}),
                         chainName);

}  // namespace
}  // namespace kavrex::test

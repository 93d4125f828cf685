// StagedFile: the name keeps its old content until a whole new one is
// committed, and a replaced file keeps its permission bits and its place
// behind a symbolic link.

#include "tool/disk/staged_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/support/temp_dir.hpp"
#include "tests/unit/display_test_support.hpp"

namespace kavrex::tool {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::size_t entriesIn(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(StagedFile, NameKeepsItsOldContentUntilTheCommit) {
  test::TempDir dir;
  const fs::path name = dir / "backup.bin";
  test::writeFile(name, Bytes{1, 2, 3});
  ::chmod(name.c_str(), 0640);
  {
    StagedFile file(name.string());
    ASSERT_TRUE(file.isOpen());
    EXPECT_TRUE(file.write(Bytes(600, 0x5A)));
    EXPECT_EQ(test::readFile(name), (Bytes{1, 2, 3}));
    EXPECT_EQ(entriesIn(dir.path()), 2u);
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(file.error(), 0);
  }
  EXPECT_EQ(test::readFile(name), Bytes(600, 0x5A));
  EXPECT_EQ(fs::status(name).permissions(), fs::perms(0640));
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(StagedFile, AStageNeverCommittedLeavesNothingBehind) {
  test::TempDir dir;
  const fs::path name = dir / "backup.bin";
  test::writeFile(name, Bytes{1, 2, 3});
  {
    StagedFile file(name.string());
    EXPECT_TRUE(file.write(Bytes(512, 0)));
  }
  EXPECT_EQ(test::readFile(name), (Bytes{1, 2, 3}));
  EXPECT_EQ(entriesIn(dir.path()), 1u);

  StagedFile nowhere((dir / "no-such-folder" / "backup.bin").string());
  EXPECT_FALSE(nowhere.isOpen());
  EXPECT_EQ(nowhere.error(), ENOENT);
  EXPECT_FALSE(nowhere.write(Bytes{1}));
  EXPECT_FALSE(nowhere.commit());
}

TEST(StagedFile, ALinkStaysALinkToTheReplacedFile) {
  test::TempDir dir;
  fs::create_directory(dir / "store");
  const fs::path target = dir / "store" / "real.bin";
  test::writeFile(target, Bytes{1});
  fs::create_symlink(target, dir / "link.bin");
  StagedFile file((dir / "link.bin").string());
  ASSERT_TRUE(file.write(Bytes{9, 9}));
  ASSERT_TRUE(file.commit());
  EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
  EXPECT_EQ(test::readFile(target), (Bytes{9, 9}));
  EXPECT_EQ(entriesIn(dir / "store"), 1u);
}

// A rename that fails (here a folder took the name after the stage was
// made) fails the commit with its reason: the backup was not written, and
// the stage is removed, not left beside the folder.
TEST(StagedFile, ARenameThatFailsFailsTheCommit) {
  test::TempDir dir;
  const fs::path name = dir / "backup.bin";
  {
    StagedFile file(name.string());
    ASSERT_TRUE(file.write(Bytes(512, 0x5A)));
    fs::create_directories(name / "taken");
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), EISDIR);
  }
  EXPECT_TRUE(fs::is_directory(name / "taken"));
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace kavrex::tool

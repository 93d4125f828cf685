// StagedFile: the name keeps its old content until a whole new one is
// committed, a rename the system refuses fails the commit, a replaced file
// keeps its permission bits and its place behind a symbolic link, and a
// name that is no regular file is never written into or replaced.

#include "tool/disk/staged_file.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/sectorless_files.hpp"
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

// A rename the system refuses: here the name is a mount point (another
// file bound onto it, as a container's runtime does), which no rename may
// replace. The commit fails with the reason, the name keeps its content,
// and the stage is removed.
TEST(StagedFile, ARenameThatFailsFailsTheCommit) {
  test::TempDir dir;
  const fs::path name = dir / "backup.bin";
  const fs::path bound = dir / "bound.bin";
  test::writeFile(name, Bytes{1, 2, 3});
  test::writeFile(bound, Bytes{4, 5, 6});
  if (::mount(bound.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
  }
  {
    StagedFile file(name.string());
    EXPECT_TRUE(file.write(Bytes(512, 0x5A)));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), EBUSY);
  }
  EXPECT_EQ(test::readFile(name), (Bytes{4, 5, 6}));
  EXPECT_EQ(entriesIn(dir.path()), 2u) << "the stage is gone";
  ::umount(name.c_str());
  EXPECT_EQ(test::readFile(name), (Bytes{1, 2, 3}));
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

// What another program may put at the name after the stage was made: the
// commit refuses it in the driver's words, writes nothing into it and
// replaces nothing; the backup was not written, and the stage is removed,
// not left beside it.
TEST(StagedFile, ANameThatIsNoLongerARegularFileAtTheCommitIsRefused) {
  struct Case {
    const char* name;
    void (*put)(const fs::path& name);
    const char* refusal;
  };
  const Case cases[] = {
      {"folder", [](const fs::path& name) { fs::create_directories(name / "taken"); }, "is a directory"},
      {"FIFO", [](const fs::path& name) { test::makeFifo(name); }, "is a FIFO"},
      {"link to a character device", [](const fs::path& name) { fs::create_symlink("/dev/null", name); },
       "is a character device"},
      {"link to nothing",
       [](const fs::path& name) { fs::create_symlink(name.parent_path() / "nowhere", name); },
       "is a symbolic link to nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path name = dir / "backup.bin";
    {
      StagedFile file(name.string());
      ASSERT_TRUE(file.write(Bytes(512, 0x5A)));
      c.put(name);
      EXPECT_FALSE(file.commit());
      EXPECT_EQ(file.refusal(), c.refusal);
    }
    EXPECT_FALSE(fs::is_regular_file(name)) << "nothing put in its place";
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nowhere")));
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A name that is no regular file when the stage would be made: no stage,
// the name not opened (a FIFO's open would wait for a reader for ever).
TEST(StagedFile, ANameThatIsNoRegularFileMakesNoStage) {
  test::TempDir dir;
  const fs::path fifo = test::makeFifo(dir / "fifo");
  StagedFile file(fifo.string());
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.refusal(), "is a FIFO");
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace kavrex::tool

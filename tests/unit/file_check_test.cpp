// The file check: a file argument's kind by its length and header, the
// messages when it cannot be used, and which commands are checked at all.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/backup_format.hpp"
#include "tests/support/captured_stream.hpp"
#include "tests/support/temp_dir.hpp"
#include "tool/cli/command_table.hpp"
#include "tool/cli/file_check.hpp"

namespace kavrex::tool {
namespace {

using test::CapturedStream;

// Nine bytes are copied, the signature with its closing blank but without the string's terminator.
// The rest stays zero, and byte 9 has to be zero for the header to be accepted.
std::vector<std::uint8_t> backupHeader() {
  std::vector<std::uint8_t> header(kBackupHeaderBytes, 0);
  std::memcpy(header.data(), "trowa200 ", 9);
  return header;
}

// The header, then filler up to lengthBytes (or the header cut short).
std::vector<std::uint8_t> withHeader(std::vector<std::uint8_t> header, std::size_t lengthBytes) {
  // The header is taken by value, so one signedHeader can serve many cases. Resizing also
  // shortens: a length of 20 cuts the 32-byte header itself.
  header.resize(lengthBytes, 0xA5);
  return header;
}

// The stream closes on return, so the bytes are in the file before a test examines it. Opening
// truncates, which lets successive cases reuse one name without keeping a longer case's tail.
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct KindCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  FileKind kind;
};

// A length of 512 decides first, even when the bytes start like a backup. Otherwise the signature
// and a zero byte 9 are required, and the length then tells a whole backup from a torn one.
TEST(FileCheck, KindByLengthAndHeader) {
  auto signedHeader = backupHeader();
  auto byte9Set = backupHeader();
  byte9Set[9] = 'x';
  auto geometryFilled = backupHeader();
  // Bytes 10 to 31 are filled to show that they have no say in the kind.
  for (std::size_t i = 10; i < kBackupHeaderBytes; ++i) geometryFilled[i] = 0xFF;
  auto upperCase = backupHeader();
  std::memcpy(upperCase.data(), "TROWA200 ", 9);
  auto noBlank = backupHeader();
  noBlank[8] = 0;

  // A whole backup is 32 + 528 * n bytes with n at least 1. With a valid header, 1089 bytes (two
  // records and one byte) and 1087 (one byte short of two) are torn, as at least one record is
  // complete; 559 bytes hold no complete record and are neither kind.
  const std::vector<KindCase> cases = {
      {"512 bytes", std::vector<std::uint8_t>(512, 0), FileKind::mbrImage},
      {"512 bytes that start like a backup", withHeader(signedHeader, 512), FileKind::mbrImage},
      {"one record", withHeader(signedHeader, 32 + 528), FileKind::backupFile},
      {"three records", withHeader(signedHeader, 32 + 528 * 3), FileKind::backupFile},
      {"geometry bytes set", withHeader(geometryFilled, 32 + 528), FileKind::backupFile},
      {"header only", signedHeader, FileKind::neither},
      {"one record without signature", std::vector<std::uint8_t>(560, 0), FileKind::neither},
      {"byte 9 not zero", withHeader(byte9Set, 32 + 528), FileKind::neither},
      {"signature without its blank", withHeader(noBlank, 32 + 528), FileKind::neither},
      {"signature in upper case", withHeader(upperCase, 32 + 528), FileKind::neither},
      {"one byte over", withHeader(signedHeader, 32 + 528 * 2 + 1), FileKind::tornBackupFile},
      {"one byte short of two records", withHeader(signedHeader, 32 + 528 * 2 - 1),
       FileKind::tornBackupFile},
      {"torn without a signature", std::vector<std::uint8_t>(32 + 528 + 1, 0), FileKind::neither},
      {"one byte short", withHeader(signedHeader, 32 + 528 - 1), FileKind::neither},
      {"shorter than the header", withHeader(signedHeader, 20), FileKind::neither},
      {"empty", {}, FileKind::neither},
      {"511 bytes", std::vector<std::uint8_t>(511, 0), FileKind::neither},
  };
  test::TempDir dir;
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto path = dir / "file.bin";
    writeFile(path, c.bytes);
    EXPECT_EQ(examineFile(path.string()).kind, c.kind);
  }
}

// An empty exitCode means that the check passed and the command may run; a value is the code the
// program would end with.
struct CheckRun {
  std::optional<int> exitCode;
  std::string out;
  std::string err;
};

// Settings come by reference because the check writes the IPL type it finds into them, and
// KindDecidesTheIplType reads it back afterwards.
CheckRun check(RunSettings& settings) {
  CapturedStream out;
  CapturedStream err;
  CheckRun run;
  if (const Result checked = checkFileArgument(settings, out.file(), err.file()); !checked) {
    run.exitCode = exitCodeOneOnFailure(checked);
  }
  run.out = out.text();
  run.err = err.text();
  return run;
}

TEST(FileCheck, MissingFileReportsTheErrorNumberAndItsText) {
  test::TempDir dir;
  std::string path = (dir / "missing.img").string();
  RunSettings settings;
  settings.command = commandNamed("view");
  settings.fileName = path;
  CheckRun run = check(settings);
  EXPECT_EQ(run.exitCode, 1);
  // The message is split over two streams: the line with the number goes to the output without a
  // newline, and the errno text with its newline goes to the error stream.
  EXPECT_EQ(run.out, " file '" + path + "' cannot open error " + std::to_string(ENOENT) + ". ");
  EXPECT_EQ(run.err, std::string(std::strerror(ENOENT)) + "\n");
}

TEST(FileCheck, KindDecidesTheIplType) {
  test::TempDir dir;
  writeFile(dir / "mbr.bin", std::vector<std::uint8_t>(512, 0));
  writeFile(dir / "backup.bin", withHeader(backupHeader(), 32 + 528 * 2));
  struct Case {
    const char* file;
    const CommandRow* command;
    IplType given;
    IplType decided;
  };
  // Each row starts from the type opposite to the expected one, so a check that left the setting
  // alone would fail every row.
  const std::vector<Case> cases = {
      {"mbr.bin", commandNamed("view"), IplType::v2, IplType::v1},
      {"mbr.bin", commandNamed("dump"), IplType::v2, IplType::v1},
      {"mbr.bin", commandNamed("tohdd"), IplType::v2, IplType::v1},
      {"backup.bin", commandNamed("view"), IplType::v1, IplType::v2},
      {"backup.bin", commandNamed("tohdd"), IplType::v1, IplType::v2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " command " + std::string(c.command->keyword));
    RunSettings settings;
    settings.command = c.command;
    settings.iplType = c.given;
    settings.fileName = (dir / c.file).string();
    CheckRun run = check(settings);
    EXPECT_EQ(run.exitCode, std::nullopt);
    EXPECT_EQ(settings.iplType, c.decided);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

TEST(FileCheck, NeitherKindIsRejected) {
  test::TempDir dir;
  std::string path = (dir / "other.bin").string();
  // 560 bytes is the right length for a backup of one record, so it is the absent signature that
  // causes the refusal. No system call failed, hence no error number and an empty error stream.
  writeFile(path, std::vector<std::uint8_t>(560, 0));
  RunSettings settings;
  settings.command = commandNamed("dump");
  settings.fileName = path;
  CheckRun run = check(settings);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, " not partition or IPL backup file '" + path + "'\n");
  EXPECT_EQ(run.err, "");
}

// The path does not exist, so a check that opened it would fail as it does for view. An empty exit
// code with no output therefore shows that these commands skip the check, and the IPL type keeps
// its default, v2.
TEST(FileCheck, OnlyCommandsThatReadTheFileAreChecked) {
  test::TempDir dir;
  std::string missing = (dir / "missing.img").string();
  // The cast gives the null entry the same pointer type as the commandNamed results; a bare
  // nullptr would keep the list's element type from being deduced. It stands for settings in which
  // no command was chosen.
  for (const CommandRow* command : {static_cast<const CommandRow*>(nullptr), commandNamed("tofile"),
                                    commandNamed("inst"), commandNamed("fdinst"),
                                    commandNamed("quorvane2")}) {
    SCOPED_TRACE(std::string(command != nullptr ? command->keyword : "none"));
    RunSettings settings;
    settings.command = command;
    settings.fileName = missing;
    CheckRun run = check(settings);
    EXPECT_EQ(run.exitCode, std::nullopt);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(settings.iplType, IplType::v2);
  }
  // Without a file argument view reads the disk: nothing to check.
  RunSettings settings;
  settings.command = commandNamed("view");
  EXPECT_EQ(check(settings).exitCode, std::nullopt);
}

}  // namespace
}  // namespace kavrex::tool

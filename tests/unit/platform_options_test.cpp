// The platform options: taken out of the words wherever they stand, attached
// to the drive named before them, and refused with a message when malformed.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/options/platform_options.hpp"

namespace kavrex::platform {
namespace {

// The words start with the tool's own first word; no program name goes in front. The pointers in
// args borrow from the strings in words, so words must stay alive and unchanged through the call.
std::variant<CommandLine, OptionsError> split(const std::vector<std::string>& words) {
  std::vector<const char*> args;
  for (const std::string& word : words) args.push_back(word.c_str());
  return splitCommandLine(args);
}

// For command lines that must be accepted: a refusal is recorded with its message and an empty
// CommandLine comes back, so the caller's checks go on without std::get throwing.
CommandLine splitOk(const std::vector<std::string>& words) {
  auto result = split(words);
  if (auto* error = std::get_if<OptionsError>(&result)) {
    ADD_FAILURE() << "unexpected error: " << error->message;
    return {};
  }
  return std::get<CommandLine>(std::move(result));
}

TEST(PlatformOptions, TakesOptionsOutFromAnywhereAndKeepsTheToolsWordsInOrder) {
  // Both spellings, "--hdd a.img" and "--hdd=b.img", take exactly one value, so the "2" after
  // a.img stays a word of the tool. "bu=x" stays as well: an equals sign without leading dashes
  // makes no option.
  const CommandLine line =
      splitOk({"view", "--hdd", "a.img", "2", "--hdd=b.img", "bu=x", "--fd", "f.img", "viewall"});
  EXPECT_EQ(line.words, (std::vector<std::string>{"view", "2", "bu=x", "viewall"}));
  const PlatformOptions& options = line.platform;
  // An ASSERT, because the lines below index both disks, which stand in the order they were named.
  ASSERT_EQ(options.drives.hardDisks.size(), 2u);
  EXPECT_EQ(options.drives.hardDisks[0].path, "a.img");
  EXPECT_EQ(options.drives.hardDisks[1].path, "b.img");
  ASSERT_TRUE(options.drives.floppy.has_value());
  EXPECT_EQ(options.drives.floppy->path, "f.img");
  EXPECT_TRUE(options.hardDisksGiven);
  EXPECT_TRUE(options.floppyGiven);
  EXPECT_FALSE(options.listDrives);
  EXPECT_EQ(options.sysfsRoot, "/sys");
}

TEST(PlatformOptions, DoubleDashEndsThemAndIsItselfRemoved) {
  // Only the first "--" is removed. The "--hdd" behind it is then a plain word and adds no second
  // disk, and the last "--" is kept like any other word.
  const CommandLine line = splitOk({"--hdd", "a.img", "--", "--hdd", "inst", "--"});
  EXPECT_EQ(line.words, (std::vector<std::string>{"--hdd", "inst", "--"}));
  EXPECT_EQ(line.platform.drives.hardDisks.size(), 1u);
}

TEST(PlatformOptions, NoOptionsLeavesTheHostDisksToBeFilledIn) {
  // A single dash does not make a platform option, so "-x" passes through to the tool instead of
  // being refused as unknown.
  const CommandLine line = splitOk({"view", "-x", "1"});
  EXPECT_EQ(line.words, (std::vector<std::string>{"view", "-x", "1"}));
  EXPECT_FALSE(line.platform.hardDisksGiven);
  EXPECT_FALSE(line.platform.floppyGiven);
  EXPECT_TRUE(line.platform.drives.hardDisks.empty());
}

TEST(PlatformOptions, DriveOptionsActOnTheDriveNamedJustBefore) {
  // Each drive option goes to the latest --hdd or --fd before it: geometry and --no-ext to a.img,
  // three faults to b.img, then two faults and a geometry to the diskette. Faults pile up in the
  // order given, and the write fault at 4294967296, which is 2 to the power 32, shows that a
  // sector number may need more than 32 bits.
  const CommandLine line =
      splitOk({"--hdd", "a.img", "--geometry", "100,4,17", "--no-ext", "--hdd", "b.img",
               "--fault", "read@7", "--fault=write@4294967296", "--fault", "kill@3", "--fd", "f.img", "--fault",
               "changed", "--fault", "changed", "--geometry=40,2,9"});
  const auto& disks = line.platform.drives.hardDisks;
  ASSERT_EQ(disks.size(), 2u);
  EXPECT_EQ(disks[0].geometry, (GeometryCounts{100, 4, 17}));
  EXPECT_TRUE(disks[0].noExtensions);
  EXPECT_TRUE(disks[0].faults.empty());
  EXPECT_FALSE(disks[1].geometry.has_value());
  EXPECT_FALSE(disks[1].noExtensions);
  EXPECT_EQ(disks[1].faults, (std::vector<Fault>{{FaultKind::readSector, 7},
                                                 {FaultKind::writeSector, 4294967296u},
                                                 {FaultKind::killBeforeWrite, 3}}));
  const DriveSpec& floppy = *line.platform.drives.floppy;
  EXPECT_EQ(floppy.geometry, (GeometryCounts{40, 2, 9}));
  // Repeated faults are kept as separate entries, not merged. "changed" names no sector, so its
  // number is 0.
  EXPECT_EQ(floppy.faults, (std::vector<Fault>{{FaultKind::diskChanged, 0},
                                               {FaultKind::diskChanged, 0}}));
}

TEST(PlatformOptions, FlagsAndTheSysfsRoot) {
  const CommandLine line =
      splitOk({"--list-drives", "--help", "--version", "--yes", "--sysfs-root", "/tmp/fake"});
  EXPECT_TRUE(line.platform.listDrives);
  EXPECT_TRUE(line.platform.answerYes);
  EXPECT_TRUE(line.platform.help);
  EXPECT_TRUE(line.platform.version);
  EXPECT_EQ(line.platform.sysfsRoot, "/tmp/fake");
  EXPECT_TRUE(line.words.empty());
}

TEST(PlatformOptions, EightHardDisksAreTheLimit) {
  std::vector<std::string> words;
  for (int n = 1; n <= 8; ++n) words.insert(words.end(), {"--hdd", "d" + std::to_string(n)});
  EXPECT_EQ(splitOk(words).platform.drives.hardDisks.size(), 8u);
  // The same list grows by one disk, so the ninth is the only difference between the accepted line
  // and the refused one.
  words.insert(words.end(), {"--hdd", "d9"});
  auto result = split(words);
  ASSERT_TRUE(std::holds_alternative<OptionsError>(result));
  EXPECT_EQ(std::get<OptionsError>(result).message,
            "--hdd d9: at most 8 hard disks (HDD#1 to HDD#8)");
}

TEST(PlatformOptions, BootTakesAnFdAfterItForDriveA) {
  struct Case {
    std::vector<std::string> words;
    std::optional<std::uint8_t> drive;
  };
  // The word fd counts as the value of --boot only right behind it or after an equals sign;
  // without it the boot drive is 80h. --boot may stand before or after the drives, and without
  // --boot the drive stays unset, which keeps "no boot" apart from drive 00h.
  const Case cases[] = {
      {{"--hdd", "a.img"}, std::nullopt},
      {{"--boot", "--hdd", "a.img"}, 0x80},
      {{"--hdd", "a.img", "--boot"}, 0x80},
      {{"--fd", "f.img", "--boot", "fd"}, 0x00},
      {{"--boot=fd", "--fd", "f.img"}, 0x00},
  };
  for (const Case& c : cases) {
    const CommandLine line = splitOk(c.words);
    EXPECT_EQ(line.platform.bootDrive, c.drive) << testing::PrintToString(c.words);
    // Shows that the fd behind --boot was used up as its value and not also left as a word for the
    // tool.
    EXPECT_TRUE(line.words.empty()) << testing::PrintToString(c.words);
  }
}

// A command line that must be refused, with the whole message expected; the comparison is exact,
// so a change of wording in the parser has to be made here too.
struct RefusedCase {
  std::vector<std::string> words;
  std::string message;
};

class PlatformOptionsRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(PlatformOptionsRefused, WithAMessage) {
  auto result = split(GetParam().words);
  ASSERT_TRUE(std::holds_alternative<OptionsError>(result));
  EXPECT_EQ(std::get<OptionsError>(result).message, GetParam().message);
}

// The common tail of the geometry refusals; each case puts the option and the value as typed in
// front of it.
const std::string kGeometryRule =
    ": expected C,H,S with cylinders 1-1024, heads 1-255, sectors 1-63";

// The geometry cases go one past each upper limit (1025, 256, 64), then try zeros, a missing and
// an extra count, a trailing letter and a minus sign. "-1,16,63" is still read as the value of
// --geometry despite its dash. Messages put a space between option and value even when "=" was
// typed, as with --boot=hdd. In "--boot -- fd" the "--" ends the options first, so fd is a
// leftover word and is refused, not taken as drive A:.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformOptionsRefused,
    testing::Values(
        RefusedCase{{"view", "--frobnicate"}, "unknown option --frobnicate"},
        RefusedCase{{"--hdd=a", "--list-drives=yes"}, "--list-drives takes no value"},
        RefusedCase{{"--hdd"}, "--hdd needs a value"},
        RefusedCase{{"--hdd="}, "--hdd needs a path"},
        RefusedCase{{"--fd", "a", "--fd", "b"}, "--fd b: drive A: is named already"},
        RefusedCase{{"--geometry", "10,2,9"},
                    "--geometry needs a drive before it (--hdd PATH or --fd PATH)"},
        RefusedCase{{"--no-ext", "--hdd", "a"},
                    "--no-ext needs a drive before it (--hdd PATH or --fd PATH)"},
        RefusedCase{{"--fault", "read@1"},
                    "--fault needs a drive before it (--hdd PATH or --fd PATH)"},
        RefusedCase{{"--hdd", "a", "--geometry", "0,0,0"}, "--geometry 0,0,0" + kGeometryRule},
        RefusedCase{{"--hdd", "a", "--geometry", "1025,16,63"},
                    "--geometry 1025,16,63" + kGeometryRule},
        RefusedCase{{"--hdd", "a", "--geometry", "10,256,63"},
                    "--geometry 10,256,63" + kGeometryRule},
        RefusedCase{{"--hdd", "a", "--geometry", "10,16,64"}, "--geometry 10,16,64" + kGeometryRule},
        RefusedCase{{"--hdd", "a", "--geometry", "10,16"}, "--geometry 10,16" + kGeometryRule},
        RefusedCase{{"--hdd", "a", "--geometry", "10,16,63,1"},
                    "--geometry 10,16,63,1" + kGeometryRule},
        RefusedCase{{"--hdd", "a", "--geometry", "1x,16,63"}, "--geometry 1x,16,63" + kGeometryRule},
        RefusedCase{{"--hdd", "a", "--geometry", "-1,16,63"}, "--geometry -1,16,63" + kGeometryRule},
        RefusedCase{{"--hdd", "a", "--fault", "read@"},
                    "--fault read@: expected read@LBA, write@LBA, kill@LBA or changed"},
        RefusedCase{{"--hdd", "a", "--fault", "erase@5"},
                    "--fault erase@5: expected read@LBA, write@LBA, kill@LBA or changed"},
        RefusedCase{{"--hdd", "a", "--fault", "changed"},
                    "--fault changed: only the diskette (--fd) can be changed"},
        RefusedCase{{"--sysfs-root="}, "--sysfs-root needs a folder"},
        RefusedCase{{"--boot=hdd"}, "--boot hdd: expected fd (boot from A:) or nothing (from HDD#1)"},
        RefusedCase{{"--boot", "view"}, "--boot runs no command: leave out \"view\""},
        RefusedCase{{"--boot", "fd", "inst"}, "--boot runs no command: leave out \"inst\""},
        RefusedCase{{"--boot", "--", "fd"}, "--boot runs no command: leave out \"fd\""}));

TEST(PlatformOptions, HelpTextNamesEveryOption) {
  // The exit codes are passed in, so the "(exit 5)" and "(exit 130)" looked for below come from
  // keysRanOut and interrupted here and must change along with them.
  const std::string help =
      platformHelpText({.started = 0, .notStarted = 1, .keysRanOut = 5, .interrupted = 130});
  for (const char* option :
       {"--hdd PATH", "--fd PATH", "--geometry C,H,S", "--no-ext", "--list-drives", "--yes",
        "--help", "--version", "\"--\"", "/sys/block", "/dev/fd0", "HDD#1", "80h", "--boot [fd]",
        "its writes go to the drives", "(exit 5)", "(exit 130)"}) {
    // A plain substring search: it shows that each piece of text occurs somewhere in the help, not
    // where or in what order.
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // The options for tests are in the manual page's TESTING section alone.
  for (const char* testOption : {"--fault", "--sysfs-root"}) {
    EXPECT_EQ(help.find(testOption), std::string::npos) << testOption;
  }
}

}  // namespace
}  // namespace kavrex::platform

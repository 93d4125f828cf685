#include "tests/fuzz/fuzz_inputs.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/bytes.hpp"
#include "common/chs.hpp"
#include "platform/bios/bios_disk.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/options/platform_options.hpp"
#include "tool/cli/argument_scan.hpp"
#include "tool/cli/driver.hpp"
#include "tool/cli/file_check.hpp"
#include "tool/run/context.hpp"

namespace kavrex::fuzz {
namespace {

constexpr std::size_t kMaxWords = 32;
constexpr std::array<const char*, 4> kFileCommands{"view", "viewall", "dump", "tohdd"};
// tohdd restores to a blank disk of this size in memory and hears yes to
// every question, so that its checks and its writes run.
constexpr std::uint64_t kRestoreDiskSectors = 32768;
constexpr char kYesAnswers[] =
    "y\ny\ny\ny\ny\ny\ny\ny\ny\ny\ny\ny\ny\ny\ny\ny\n";
constexpr std::array<const char*, 4> kDiskCommands{"view", "viewall", "dump", "view"};
constexpr std::array<std::uint64_t, 4> kDiskSectors{32768, 524288, 16777216, 4294967296};
constexpr std::uint8_t kSizeBits = 0x03;
constexpr std::uint8_t kNoExtensionsBit = 0x04;
constexpr unsigned kCommandShift = 3;
constexpr std::uint8_t kCommandBits = 0x03;
constexpr std::size_t kLbaBytes = 4;

// A file in memory that a path reaches (/proc/self/fd/N), closed with it.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("kavrex-fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("memfd_create failed");
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
  void resize(std::uint64_t bytes) {
    if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) throw std::runtime_error("ftruncate failed");
  }
  void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("pwrite failed");
    }
  }

 private:
  int fd_;
};

// Where the tool's messages go: nowhere; standard input gives the answers,
// or ends at once.
class NullConsole {
 public:
  explicit NullConsole(bool answerYes)
      : answers_(answerYes ? kYesAnswers : ""),
        out_(std::fopen("/dev/null", "w")),
        in_(answerYes ? ::fmemopen(answers_.data(), answers_.size(), "r")
                      : std::fopen("/dev/null", "r")) {
    if (out_ == nullptr || in_ == nullptr) throw std::runtime_error("the console did not open");
  }
  ~NullConsole() {
    std::fclose(out_);
    std::fclose(in_);
  }
  NullConsole(const NullConsole&) = delete;
  NullConsole& operator=(const NullConsole&) = delete;

  tool::Console console() const { return tool::Console{out_, out_, in_}; }
  std::FILE* out() const { return out_; }

 private:
  std::string answers_;
  std::FILE* out_;
  std::FILE* in_;
};

// Chooses the command as the driver does and runs it on these drives.
void runWords(const std::vector<std::string>& words, platform::DriveConfig drives,
              bool answerYes = false) {
  const NullConsole streams(answerYes);
  const tool::CommandChoice choice = tool::chooseCommand(words, streams.console());
  if (choice.command == nullptr) return;
  platform::DriveMap map(choice.needsDrives ? std::move(drives) : platform::DriveConfig{},
                         streams.out());
  platform::BiosDisk disk(map);
  tool::Context context(disk, streams.console());
  tool::runChosenCommand(choice, context);
}

}  // namespace

platform::DriveSpec driveOf(const MemoryFile& file, bool noExtensions = false) {
  return platform::DriveSpec{file.path(), std::nullopt, noExtensions, {}};
}

void runFileView(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  MemoryFile file;
  file.write(0, input.subspan(1));
  const char* command = kFileCommands[input[0] % kFileCommands.size()];
  MemoryFile disk;
  disk.resize(kRestoreDiskSectors * kSectorBytes);
  platform::DriveConfig drives;
  drives.hardDisks.push_back(driveOf(disk));
  runWords({command, file.path()}, std::move(drives), std::string_view(command) == "tohdd");
}

void runArgumentScan(std::span<const std::uint8_t> input) {
  std::vector<std::string> words(1);
  for (const std::uint8_t byte : input) {
    if (byte != 0) {
      words.back().push_back(static_cast<char>(byte));
    } else if (words.size() == kMaxWords) {
      break;
    } else {
      words.emplace_back();
    }
  }
  std::vector<const char*> args;
  for (const std::string& word : words) args.push_back(word.c_str());
  const auto split = platform::splitCommandLine(args);
  const auto* line = std::get_if<platform::CommandLine>(&split);
  if (line == nullptr) return;
  tool::RunSettings settings;
  tool::scanArguments(line->words, settings);
  tool::fileCheckApplies(settings);
}

void runDiskScan(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::uint8_t control = input[0];
  const std::uint64_t sectors = kDiskSectors[control & kSizeBits];
  MemoryFile disk;
  disk.resize(sectors * kSectorBytes);
  std::span<const std::uint8_t> rest = input.subspan(1);
  const std::size_t first = std::min<std::size_t>(rest.size(), kSectorBytes);
  disk.write(0, rest.first(first));
  rest = rest.subspan(first);
  while (rest.size() >= kLbaBytes) {
    const std::uint64_t lba = load32(rest, 0) % sectors;
    rest = rest.subspan(kLbaBytes);
    const std::size_t bytes = std::min<std::size_t>(rest.size(), kSectorBytes);
    disk.write(lba * kSectorBytes, rest.first(bytes));
    rest = rest.subspan(bytes);
  }
  platform::DriveConfig drives;
  drives.hardDisks.push_back(driveOf(disk, (control & kNoExtensionsBit) != 0));
  runWords({kDiskCommands[(control >> kCommandShift) & kCommandBits]}, std::move(drives));
}

}  // namespace kavrex::fuzz

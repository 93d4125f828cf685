#include "tests/fuzz/fuzz_inputs.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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

// The key scripts' disk: 16 MiB, C/H/S on 16 heads of 63 sectors, as the
// drive map finds it by the first entry.
constexpr std::uint32_t kMenuDiskSectors = 32768;
constexpr std::uint32_t kMenuDiskHeads = 16;
constexpr std::uint32_t kMenuDiskSectorsPerTrack = 63;
constexpr std::uint8_t kBootBit = 0x01;
constexpr std::uint8_t kPowerOnDrive = 0x80;

// The restore's answers by question; the prompt follows each question.
constexpr std::string_view kPromptText = " Y/N ? ";
constexpr int kAlwaysYes = -1;
struct Reply {
  std::string_view question;
  int classBit;  // the bit of the control byte that says yes, or kAlwaysYes
};
constexpr std::array<Reply, 5> kReplies{{
    {" ready ? ", kAlwaysYes},
    {" restore MBR ? ", 0},
    {" restore extension partition tables ? ", 1},
    {" restore extraMBR sectors ? ", 2},
    {" restore other sectors ? ", 3},
}};
constexpr unsigned kClassBitsShift = 3;
constexpr std::uint8_t kClassBits = 0x0F;
constexpr std::uint8_t kDiskSectorCountMask = 0x0F;
// A run asks a handful of questions; beyond this many the input ends, so
// that no reader can wait for answers forever.
constexpr int kMostAnswers = 64;
constexpr std::size_t kRecentKept = 256;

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
  std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t bytes) const {
    std::vector<std::uint8_t> data(bytes);
    if (::pread(fd_, data.data(), bytes, static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes)) {
      throw std::runtime_error("pread failed");
    }
    return data;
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

platform::DriveSpec driveOf(const MemoryFile& file, bool noExtensions = false) {
  return platform::DriveSpec{file.path(), std::nullopt, noExtensions, {}};
}

// Where the tool's messages go: nowhere; standard input gives these bytes
// (answers, a key script), or ends at once.
class NullConsole {
 public:
  explicit NullConsole(std::string input)
      : answers_(std::move(input)),
        out_(std::fopen("/dev/null", "w")),
        in_(answers_.empty() ? std::fopen("/dev/null", "r")
                             : ::fmemopen(answers_.data(), answers_.size(), "r")) {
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

// The console of a restore that answers each question by its text (the
// output since the last answer ends with it and the prompt): yes or no by
// kReplies and the class bits, no to every other question, " sure ? "
// above all, so that the checks and questions run and nothing is written.
class AnsweringConsole {
 public:
  explicit AnsweringConsole(std::uint8_t classBits)
      : classBits_(classBits),
        out_(::fopencookie(this, "w", {nullptr, &AnsweringConsole::written, nullptr, nullptr})),
        in_(::fopencookie(this, "r", {&AnsweringConsole::answer, nullptr, nullptr, nullptr})) {
    if (out_ == nullptr || in_ == nullptr) throw std::runtime_error("the console did not open");
    std::setvbuf(out_, nullptr, _IONBF, 0);  // the question is seen before its answer is read
  }
  ~AnsweringConsole() {
    std::fclose(out_);
    std::fclose(in_);
  }
  AnsweringConsole(const AnsweringConsole&) = delete;
  AnsweringConsole& operator=(const AnsweringConsole&) = delete;

  tool::Console console() const { return tool::Console{out_, out_, in_}; }
  std::FILE* out() const { return out_; }

 private:
  static ssize_t written(void* cookie, const char* data, std::size_t size) {
    std::string& recent = static_cast<AnsweringConsole*>(cookie)->recent_;
    recent.append(data, size);
    if (recent.size() > 2 * kRecentKept) recent.erase(0, recent.size() - kRecentKept);
    return static_cast<ssize_t>(size);
  }
  static ssize_t answer(void* cookie, char* data, std::size_t size) {
    auto& self = *static_cast<AnsweringConsole*>(cookie);
    if (size < 2 || self.answers_ == kMostAnswers) return 0;
    ++self.answers_;
    data[0] = self.saysYes() ? 'y' : 'n';
    data[1] = '\n';
    self.recent_.clear();
    return 2;
  }
  bool saysYes() const {
    for (const Reply& reply : kReplies) {
      const std::string asked = std::string(reply.question) + std::string(kPromptText);
      if (!std::string_view(recent_).ends_with(asked)) continue;
      return reply.classBit == kAlwaysYes || ((classBits_ >> reply.classBit) & 1U) != 0;
    }
    return false;
  }

  std::uint8_t classBits_;
  std::string recent_;
  int answers_ = 0;
  std::FILE* out_;
  std::FILE* in_;
};

// Runs the chosen command on these drives, as the driver does.
template <typename Streams>
void runChoice(const tool::CommandChoice& choice, platform::DriveConfig drives,
               const Streams& streams) {
  if (choice.command == nullptr) return;
  platform::DriveMap map(choice.needsDrives ? std::move(drives) : platform::DriveConfig{},
                         streams.out());
  platform::BiosDisk disk(map);
  tool::Context context(disk, streams.console());
  tool::runChosenCommand(choice, context);
}

// Chooses the command as the driver does and runs it on these drives.
void runWords(const std::vector<std::string>& words, platform::DriveConfig drives,
              bool answerYes = false) {
  const NullConsole streams(answerYes ? kYesAnswers : "");
  runChoice(tool::chooseCommand(words, streams.console()), std::move(drives), streams);
}

// Sets the next sector of the input on the disk: a 32-bit LBA (modulo the
// disk's size) and up to 512 bytes. False when no LBA is left.
bool takeSector(MemoryFile& disk, std::uint64_t sectors, std::span<const std::uint8_t>& rest) {
  if (rest.size() < kLbaBytes) return false;
  const std::uint64_t lba = load32(rest, 0) % sectors;
  rest = rest.subspan(kLbaBytes);
  const std::size_t bytes = std::min<std::size_t>(rest.size(), kSectorBytes);
  disk.write(lba * kSectorBytes, rest.first(bytes));
  rest = rest.subspan(bytes);
  return true;
}

// The sectors of a disk image that are not blank, by LBA.
using SparseImage = std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>>;

void putChs(std::span<std::uint8_t> at, std::uint32_t lba) {
  const std::uint32_t track = lba / kMenuDiskSectorsPerTrack;
  const std::uint32_t cylinder = track / kMenuDiskHeads;
  at[0] = static_cast<std::uint8_t>(track % kMenuDiskHeads);
  at[1] = static_cast<std::uint8_t>((lba % kMenuDiskSectorsPerTrack + 1) | ((cylinder >> 2) & 0xC0));
  at[2] = static_cast<std::uint8_t>(cylinder & 0xFF);
}

struct TableEntry {
  std::uint8_t flag;
  std::uint8_t type;
  std::uint32_t start;  // as the table holds it (relative in an extended table)
  std::uint32_t sectors;
};

// A partition table sector at `lba`; `base` is what its starts count from.
std::vector<std::uint8_t> tableSector(std::span<const TableEntry> entries, std::uint32_t base) {
  constexpr std::size_t kTableOffset = 0x1BE;
  constexpr std::size_t kEntryBytes = 16;
  std::vector<std::uint8_t> sector(kSectorBytes);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TableEntry& entry = entries[i];
    const std::span<std::uint8_t> at = std::span(sector).subspan(kTableOffset + i * kEntryBytes, kEntryBytes);
    at[0] = entry.flag;
    putChs(at.subspan(1), base + entry.start);
    at[4] = entry.type;
    putChs(at.subspan(5), base + entry.start + entry.sectors - 1);
    store32(at, 8, entry.start);
    store32(at, 12, entry.sectors);
  }
  sector[kSectorBytes - 2] = 0x55;
  sector[kSectorBytes - 1] = 0xAA;
  return sector;
}

// An active FAT16 and an NTFS primary, then an extended partition holding a
// FAT16 and an NTFS logical.
SparseImage menuDiskTables() {
  constexpr std::uint32_t kExtended = 8192;
  constexpr std::uint32_t kSecondTable = kExtended + 8192;
  const std::array<TableEntry, 3> mbr{{{0x80, 0x06, 2048, 4096},
                                       {0x00, 0x07, 6144, 2048},
                                       {0x00, 0x05, kExtended, kMenuDiskSectors - kExtended}}};
  const std::array<TableEntry, 2> first{{{0x00, 0x06, 2048, 4096},
                                         {0x00, 0x05, kSecondTable - kExtended, 8192}}};
  const std::array<TableEntry, 1> second{{{0x00, 0x07, 2048, 4096}}};
  return {{0, tableSector(mbr, 0)},
          {kExtended, tableSector(first, kExtended)},
          {kSecondTable, tableSector(second, kSecondTable)}};
}

void putMenuDisk(MemoryFile& disk, const SparseImage& image) {
  disk.resize(std::uint64_t{kMenuDiskSectors} * kSectorBytes);
  for (const auto& [lba, bytes] : image) disk.write(lba * kSectorBytes, bytes);
}

// The tables with V2 installed by inst, as a user installs it.
SparseImage installedMenuDisk() {
  MemoryFile disk;
  putMenuDisk(disk, menuDiskTables());
  platform::DriveConfig drives;
  drives.hardDisks.push_back(driveOf(disk));
  runWords({"inst"}, std::move(drives), true);
  SparseImage image;
  const std::vector<std::uint8_t> blank(kSectorBytes);
  for (std::uint64_t lba = 0; lba < kMenuDiskSectors; ++lba) {
    std::vector<std::uint8_t> sector = disk.read(lba * kSectorBytes, kSectorBytes);
    if (sector != blank) image.emplace_back(lba, std::move(sector));
  }
  return image;
}

}  // namespace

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
  while (takeSector(disk, sectors, rest)) {
  }
  platform::DriveConfig drives;
  drives.hardDisks.push_back(driveOf(disk, (control & kNoExtensionsBit) != 0));
  runWords({kDiskCommands[(control >> kCommandShift) & kCommandBits]}, std::move(drives));
}

void runKeyScript(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const bool powerOn = (input[0] & kBootBit) != 0;
  // Installed once: every run starts from the same bytes.
  static const SparseImage plain = menuDiskTables();
  static const SparseImage installed = installedMenuDisk();
  MemoryFile disk;
  putMenuDisk(disk, powerOn ? installed : plain);
  platform::DriveConfig drives;
  drives.hardDisks.push_back(driveOf(disk));
  const std::span<const std::uint8_t> script = input.subspan(1);
  const NullConsole streams(std::string(script.begin(), script.end()));
  const std::vector<std::string> words{"quorvane2"};
  runChoice(powerOn ? tool::choosePowerOn(kPowerOnDrive) : tool::chooseCommand(words, streams.console()),
            std::move(drives), streams);
}

void runTohdd(std::span<const std::uint8_t> input) {
  if (input.size() < 2) return;
  const std::uint8_t control = input[0];
  const std::uint64_t sectors = kDiskSectors[control & kSizeBits];
  MemoryFile disk;
  disk.resize(sectors * kSectorBytes);
  std::span<const std::uint8_t> rest = input.subspan(2);
  for (unsigned count = input[1] & kDiskSectorCountMask; count > 0 && takeSector(disk, sectors, rest);
       --count) {
  }
  MemoryFile file;
  file.write(0, rest);
  platform::DriveConfig drives;
  drives.hardDisks.push_back(driveOf(disk, (control & kNoExtensionsBit) != 0));
  const AnsweringConsole streams(static_cast<std::uint8_t>((control >> kClassBitsShift) & kClassBits));
  const std::vector<std::string> words{"tohdd", file.path()};
  runChoice(tool::chooseCommand(words, streams.console()), std::move(drives), streams);
}

}  // namespace kavrex::fuzz

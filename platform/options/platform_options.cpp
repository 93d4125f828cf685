/*
 * Splits the command line into the platform's options and the tool's own words, and renders the
 * help text for those options. A single walk looks up each word that starts with "--" in a table,
 * whose row says where the option's value comes from; an OptionScan then checks the value and
 * stores it. Order matters, since the geometry, extension and fault options change the drive named
 * last before them. The first error ends the walk, and the caller then gets the message alone,
 * with no half-filled options.
 */
#include "platform/options/platform_options.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kavrex::platform {
namespace {

// The three limits are counts, not highest numbers: 1024 cylinders are numbered 0 to 1023.
constexpr std::uint32_t kMaxCylinders = 1024;  // 10 bits of CX
constexpr std::uint32_t kMaxHeads = 255;
// Sectors are numbered from 1, so 6 bits give 63 of them and not 64.
constexpr std::uint32_t kMaxSectorsPerTrack = 63;  // 6 bits of CL

enum class Option { hdd, fd, geometry, noExt, fault, sysfsRoot, listDrives, boot, yes, help, version };

// What may follow an option: nothing, a value (the next word or after '='),
// or the word "fd" if it is there (--boot fd).
enum class Takes { nothing, value, floppyWord };

// Shared by the look-ahead in splitCommandLine and the check in setBootDrive, which must agree on
// the word.
constexpr std::string_view kFloppyWord = "fd";

struct OptionName {
  std::string_view name;
  Option option;
  Takes takes;
};

// The one place that ties a spelling to an option. A new row also needs a case in
// OptionScan::apply and a paragraph in platformHelpText.
constexpr OptionName kOptions[] = {
    {"--hdd", Option::hdd, Takes::value},
    {"--fd", Option::fd, Takes::value},
    {"--geometry", Option::geometry, Takes::value},
    {"--no-ext", Option::noExt, Takes::nothing},
    {"--fault", Option::fault, Takes::value},
    {"--sysfs-root", Option::sysfsRoot, Takes::value},
    {"--list-drives", Option::listDrives, Takes::nothing},
    {"--boot", Option::boot, Takes::floppyWord},
    {"--yes", Option::yes, Takes::nothing},
    {"--help", Option::help, Takes::nothing},
    {"--version", Option::version, Takes::nothing},
};

// Matches the whole name, so "--hd" does not find "--hdd". The result points into the constant
// table and stays valid; it is null for an unknown name.
const OptionName* findOption(std::string_view name) {
  for (const OptionName& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Accepts plain decimal digits only: "63" gives 63, while an empty text, "-1", "+6" and a number
// beyond 64 bits give nullopt.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character it cannot use, so "12x" would pass as 12
  // without the comparison of end.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<GeometryCounts> parseGeometry(std::string_view text) {
  std::uint64_t counts[3] = {};
  for (std::size_t index = 0; index < 3; ++index) {
    const std::size_t comma = text.find(',');
    // A comma must follow the first two counts and must not follow the third: "80,2" fails at
    // index 1, and "80,2,18,1" fails at index 2.
    if ((comma == std::string_view::npos) != (index == 2)) return std::nullopt;
    const auto number = parseNumber(text.substr(0, comma));
    if (!number) return std::nullopt;
    counts[index] = *number;
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  // The ranges are checked while the counts are still 64 bits wide. Narrowed first, 4294967297
  // would turn into 1 and pass.
  if (counts[0] < 1 || counts[0] > kMaxCylinders || counts[1] < 1 || counts[1] > kMaxHeads ||
      counts[2] < 1 || counts[2] > kMaxSectorsPerTrack) {
    return std::nullopt;
  }
  return GeometryCounts{static_cast<std::uint32_t>(counts[0]), static_cast<std::uint32_t>(counts[1]),
                  static_cast<std::uint32_t>(counts[2])};
}

// Reads "write@2048" as a writeSector fault at LBA 2048. The LBA is not compared with the drive's
// size here, and "changed" carries a 0 only to fill the field.
std::optional<Fault> parseFault(std::string_view text) {
  if (text == "changed") return Fault{FaultKind::diskChanged, 0};
  for (const auto& [prefix, kind] : {std::pair{std::string_view{"read@"}, FaultKind::readSector},
                                     std::pair{std::string_view{"write@"}, FaultKind::writeSector},
                                     std::pair{std::string_view{"kill@"}, FaultKind::killBeforeWrite}}) {
    if (!text.starts_with(prefix)) continue;
    const auto lba = parseNumber(text.substr(prefix.size()));
    if (!lba) return std::nullopt;
    return Fault{kind, *lba};
  }
  return std::nullopt;
}

// Gathers the options in order; the drive options act on the drive named
// last.
class OptionScan {
 public:
  // Room for every hard disk is taken up front because current_ points at an element: if push_back
  // had to reallocate, that pointer would dangle.
  OptionScan() { options_.drives.hardDisks.reserve(kMaxHardDisks); }

  // Returns nullopt on success and an error otherwise. An option given without a value and one
  // written with a bare "=" both arrive with an empty value, so the handlers decide what empty
  // means.
  std::optional<OptionsError> apply(const OptionName& option, const std::string& value) {
    switch (option.option) {
      case Option::hdd: return addHardDisk(value);
      case Option::fd: return addFloppy(value);
      case Option::geometry: return setGeometry(value);
      case Option::noExt: return setNoExtensions();
      case Option::fault: return addFault(value);
      case Option::sysfsRoot:
        if (value.empty()) return OptionsError{"--sysfs-root needs a folder"};
        options_.sysfsRoot = value;
        return std::nullopt;
      case Option::listDrives: options_.listDrives = true; return std::nullopt;
      case Option::boot: return setBootDrive(value);
      case Option::yes: options_.answerYes = true; return std::nullopt;
      case Option::help: options_.help = true; return std::nullopt;
      case Option::version: options_.version = true; return std::nullopt;
    }
    // The switch has no default, so that a compiler can warn when a new Option lacks its case.
    return std::nullopt;
  }

  // Lets splitCommandLine move the result out. Nothing may be applied afterwards, since current_
  // still points at what the scan held.
  PlatformOptions& options() { return options_; }

 private:
  std::optional<OptionsError> addHardDisk(const std::string& path) {
    if (path.empty()) return OptionsError{"--hdd needs a path"};
    // Checked before the push, which also keeps the vector within its reserve. The message spells
    // out 8 itself and has to change along with kMaxHardDisks.
    if (options_.drives.hardDisks.size() == kMaxHardDisks) {
      return OptionsError{"--hdd " + path + ": at most 8 hard disks (HDD#1 to HDD#8)"};
    }
    options_.drives.hardDisks.push_back(DriveSpec{path, std::nullopt, false, {}});
    options_.hardDisksGiven = true;
    current_ = &options_.drives.hardDisks.back();
    currentIsFloppy_ = false;
    return std::nullopt;
  }

  std::optional<OptionsError> addFloppy(const std::string& path) {
    if (path.empty()) return OptionsError{"--fd needs a path"};
    // A second --fd is an error and does not replace the first, so the DriveSpec that current_ may
    // point at is assigned only once.
    if (options_.floppyGiven) return OptionsError{"--fd " + path + ": drive A: is named already"};
    options_.drives.floppy = DriveSpec{path, std::nullopt, false, {}};
    options_.floppyGiven = true;
    current_ = &*options_.drives.floppy;
    currentIsFloppy_ = true;
    return std::nullopt;
  }

  // The drive options call this first and pass its error on; nullopt means that current_ may be
  // dereferenced. "--geometry 80,2,18 --fd a.img" fails here because the drive comes too late.
  std::optional<OptionsError> needDrive(std::string_view option) const {
    if (current_ != nullptr) return std::nullopt;
    return OptionsError{std::string(option) + " needs a drive before it (--hdd PATH or --fd PATH)"};
  }

  std::optional<OptionsError> setGeometry(const std::string& value) {
    if (auto error = needDrive("--geometry")) return error;
    const auto geometry = parseGeometry(value);
    if (!geometry) {
      return OptionsError{"--geometry " + value +
                          ": expected C,H,S with cylinders 1-1024, heads 1-255, sectors 1-63"};
    }
    // A repeated --geometry replaces the earlier one for the same drive, whereas repeated --fault
    // options add up in the order given.
    current_->geometry = geometry;
    return std::nullopt;
  }

  std::optional<OptionsError> setNoExtensions() {
    if (auto error = needDrive("--no-ext")) return error;
    current_->noExtensions = true;
    return std::nullopt;
  }

  std::optional<OptionsError> addFault(const std::string& value) {
    if (auto error = needDrive("--fault")) return error;
    const auto fault = parseFault(value);
    if (!fault) {
      return OptionsError{"--fault " + value + ": expected read@LBA, write@LBA, kill@LBA or changed"};
    }
    // The drive named last counts, not whether a diskette was named at all: "--fd a.img --hdd
    // b.img --fault changed" is refused.
    if (fault->kind == FaultKind::diskChanged && !currentIsFloppy_) {
      return OptionsError{"--fault changed: only the diskette (--fd) can be changed"};
    }
    current_->faults.push_back(*fault);
    return std::nullopt;
  }

  std::optional<OptionsError> setBootDrive(const std::string& value) {
    if (!value.empty() && value != kFloppyWord) {
      return OptionsError{"--boot " + value + ": expected fd (boot from A:) or nothing (from HDD#1)"};
    }
    // "--boot" and "--boot=" both give an empty value and so mean the first hard disk. The last
    // --boot wins.
    options_.bootDrive = value.empty() ? kFirstHardDisk : kFloppyDrive;
    return std::nullopt;
  }

  PlatformOptions options_;
  // Points into options_; the hard disk vector never grows past its reserve.
  DriveSpec* current_ = nullptr;
  // Has a meaning only once current_ is set; addFault reads it after needDrive has passed.
  bool currentIsFloppy_ = false;
};

}  // namespace

std::variant<CommandLine, OptionsError> splitCommandLine(std::span<const char* const> args) {
  OptionScan scan;
  CommandLine line;
  bool optionsEnded = false;
  for (std::size_t index = 0; index < args.size(); ++index) {
    const std::string_view word = args[index];
    // Words with a single dash or none belong to the tool. Once "--" has been seen, everything
    // goes to the tool, a second "--" included.
    if (optionsEnded || !word.starts_with("--")) {
      line.words.emplace_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    // Cuts at the first "=" only, so "--hdd=a=b.img" names the path "a=b.img". Without one, substr
    // takes the whole word as the name.
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const OptionName* option = findOption(name);
    if (option == nullptr) return OptionsError{"unknown option " + std::string(name)};
    std::string value;
    if (equals != std::string_view::npos) {
      if (option->takes == Takes::nothing) return OptionsError{std::string(name) + " takes no value"};
      value = word.substr(equals + 1);
    } else if (option->takes == Takes::value) {
      if (index + 1 == args.size()) return OptionsError{std::string(name) + " needs a value"};
      // The next word is taken whatever it looks like: "--hdd --yes" names a disk "--yes" and does
      // not set the answer.
      value = args[++index];
    } else if (option->takes == Takes::floppyWord && index + 1 < args.size() &&
               args[index + 1] == kFloppyWord) {
      // Only an exact "fd" is consumed. In "--boot list" the word "list" stays among the tool's
      // words, and the check after the loop then refuses it.
      value = args[++index];
    }
    if (auto error = scan.apply(*option, value)) return *error;
  }
  line.platform = std::move(scan.options());
  // Has to wait until the loop is over, because command words may stand before or after --boot.
  if (line.platform.bootDrive && !line.words.empty()) {
    return OptionsError{"--boot runs no command: leave out \"" + line.words.front() + "\""};
  }
  return line;
}

// The exit statuses are passed in so that the text shows the numbers the tool really uses. The
// drive limit and the default paths are plain text here and must be kept in step by hand.
std::string platformHelpText(const BootExitStatuses& statuses) {
  return "Platform options (anywhere among the words; \"--\" ends them):\n"
         "  --hdd PATH        the next hard disk: the first is HDD#1 (BIOS 80h), then\n"
         "                    HDD#2 (81h) and so on, at most 8. PATH is a disk image\n"
         "                    or a block device.\n"
         "  --fd PATH         the diskette in drive A: (BIOS 00h).\n"
         "  --geometry C,H,S  cylinders, heads and sectors per track of the drive named\n"
         "                    just before (default: what the PC's BIOS reported, as the\n"
         "                    kernel kept it in /sys/firmware/edd for a disk of the same\n"
         "                    signature; else what SeaBIOS under QEMU reports for a disk\n"
         "                    of that size and table; the standard format for a\n"
         "                    diskette). --list-drives says which.\n"
         "  --no-ext          the drive named just before has no INT 13h extensions.\n"
         "  --list-drives     print the drives and exit.\n"
         "  --boot [fd]       power on the PC from HDD#1 (from A: with fd) and run the\n"
         "                    boot code found there; its writes go to the drives, as\n"
         "                    at a real boot. The terminal is its screen and keyboard;\n"
         "                    when standard input is not a terminal, key names are read\n"
         "                    from it instead (up down left right enter esc shift+a,\n"
         "                    or one character). Ends when the boot code starts a boot\n"
         "                    sector it loaded (one line names it, exit " +
         std::to_string(statuses.started) + "); an MBR\n"
         "                    without 55h AAh is not started (exit " +
         std::to_string(statuses.notStarted) + "); when the key\n"
         "                    names run out, the screen is printed at the next key wait\n"
         "                    (exit " + std::to_string(statuses.keysRanOut) + "); Ctrl-C stops it (exit " +
         std::to_string(statuses.interrupted) + ").\n"
         "  --yes             answer yes to every question of the command (the answer\n"
         "                    \"y\" is printed after each one). It skips every chance\n"
         "                    to stop: use it only in a script that has run the same\n"
         "                    command with its questions answered first.\n"
         "  --help            print this text and exit.\n"
         "  --version         print the tool's version and its boot blocks' banner,\n"
         "                    and exit.\n"
         "Without --hdd, HDD#n is the host's n-th whole disk as the kernel lists them\n"
         "in /sys/block (loop, ram, zram, dm-, md, sr and fd devices left out), and\n"
         "A: is /dev/fd0 if the kernel has it. Host disks are opened read-only until a\n"
         "write comes; a path that cannot be opened leaves its drive absent.\n";
}

}  // namespace kavrex::platform

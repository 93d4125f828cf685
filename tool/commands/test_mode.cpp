#include "tool/commands/test_mode.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "common/bios_disk_calls.hpp"
#include "common/option_sector.hpp"
#include "common/sector_record.hpp"
#include "common/v2_layout.hpp"
#include "ipl2/ipl2_image.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/pc/pc.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/disk/failed_writes.hpp"
#include "tool/ipl/installed_v2.hpp"
#include "tool/ipl/ipl_segment.hpp"
#include "tool/run/exit_codes.hpp"
#include "tool/terminal/front_end.hpp"

namespace kavrex::tool {
namespace {

// The option bytes by the names the option editor gives them; the last-
// booted partition ('*') is one name for its drive and index, and the NTFS
// drive patch, which has no row in the editor, goes by what it does.
struct NamedOption {
  std::uint8_t OptionBytes::*field;
  const char* name;
};
constexpr std::array<NamedOption, 12> kNamedOptions = {{
    {&OptionBytes::prevDrive, "previous '*' partition"},
    {&OptionBytes::prevIndex, "previous '*' partition"},
    {&OptionBytes::menuDisplay, "display boot partition menu"},
    {&OptionBytes::autoBootSeconds, "don't touch partition menu to auto boot"},
    {&OptionBytes::autoBootChoice, "auto boot partition"},
    {&OptionBytes::hideScope, "auto boot and Return key hide partiton"},
    {&OptionBytes::int13Extension, "int13h extension access"},
    {&OptionBytes::oneActiveRule, "always one 'A' primary partition in HDD1"},
    {&OptionBytes::patchWin98, "boot IPL patch to Windows98(FAT32=0B,0C)"},
    {&OptionBytes::patchDos, "boot IPL patch to DOS"},
    {&OptionBytes::patchNtfs, "boot IPL patch to NTFS"},
    {&OptionBytes::hideNtfs, "hide NTFS partition to NT5"},
}};

// "a" or "a", "b": the names of the options that differ, each once, quoted.
std::string differingOptions(const OptionBytes& installed, const OptionBytes& carried) {
  std::string names;
  const char* last = nullptr;
  for (const NamedOption& option : kNamedOptions) {
    if (installed.*option.field == carried.*option.field || option.name == last) continue;
    names += (names.empty() ? "\"" : ", \"") + std::string(option.name) + "\"";
    last = option.name;
  }
  return names;
}

// The line after the run when HDD#1's installed V2 would boot with other
// options than the test ran with, or when the look could not read it.
void noteInstalledOptions(Context& context) {
  const InstalledV2 look = readInstalledV2(context, kFirstHardDisk);
  const DriveLabel label = driveLabel(kFirstHardDisk);
  if (look.unreadSector) {
    std::fprintf(context.console.out,
                 " %s sector 0/0/%d could not be read: its boot options were not compared with the test's.\n",
                 label.c_str(), int{*look.unreadSector});
    return;
  }
  if (!look.options) return;
  const OptionBytes& installed = *look.options;
  const OptionBytes carried =
      loadOptionBytes(std::span(images::ipl2Segment).subspan(v2::OptionSector, kOptionSectorBytes));
  if (installed == carried) return;
  std::fprintf(context.console.out,
               " the test ran with the tool's own boot options; the V2 on %s sets %s otherwise, and --boot "
               "runs its menu with them.\n",
               label.c_str(), differingOptions(installed, carried).c_str());
}

// Whether the map said why HDD#1's MBR did not reach the menu: its path did
// not open, or the read met a host error.
bool mbrFailureSaid(const platform::DriveMap& drives) {
  if (drives.find(kFirstHardDisk) == nullptr) {
    return std::ranges::any_of(drives.drives(), [](const platform::Drive& d) { return d.number == kFirstHardDisk; });
  }
  return std::ranges::any_of(drives.failedTransfers(), [](const platform::FailedTransfer& failed) {
    const platform::TransferRecord& read = failed.transfer;
    return failed.said && !read.write && read.drive == kFirstHardDisk && read.lba == 0;
  });
}

// A run whose menu came back or waited has failed all the same when the
// menu had nothing to list, HDD#1's MBR unread, or when a write of its [W]
// failed or was refused. Said on standard error, unless the drive map
// already said why.
bool runFailed(platform::Pc& pc, const platform::DriveMap& drives, std::FILE* err) {
  if (pc.read8(kIplSegment, v2::SlotList + kRecordKindOffset) == kKindEnd) {
    if (!mbrFailureSaid(drives)) {
      std::fprintf(err, "kavrex: %s: the MBR could not be read, so the menu listed no partition\n",
                   namedDrive(drives, kFirstHardDisk).c_str());
    }
    return true;
  }
  return reportWriteFailure(drives, "the [W]", err);
}

}  // namespace

int commandTestMode(Context& context) {
  // Its own copy of the carried segment, not the run's shared one: what the
  // menu leaves in it (UnderDos, the tool's slot limit, edited options)
  // stays in this copy.
  IplSegment segment(context.disk, context.console.err);
  const terminal::PcStart menuTest = [](platform::Pc& pc) {
    return pc.farCall(kIplSegment, v2::runMenuTest, platform::Registers{});
  };
  // Its E leaves the menu after a refused [W] too.
  const terminal::FrontEndRun run =
      terminal::runOnFrontEnd(segment.pc(), context.console, menuTest, terminal::AfterRefusedWrite::goesOn);
  if (run.exitCode) return *run.exitCode;
  switch (run.result->reason) {
    case platform::StopReason::returned:
    case platform::StopReason::keyWaitEmpty:
      noteInstalledOptions(context);
      return runFailed(segment.pc(), context.disk.drives(), context.console.err) ? kExitFault : kExitEnded;
    default:
      std::fprintf(context.console.out, "the boot menu stopped: %s\n", run.result->error.c_str());
      return kExitFault;
  }
}

}  // namespace kavrex::tool

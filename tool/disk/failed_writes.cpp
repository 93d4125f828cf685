/*
 * Searches the drive map's failed transfers for writes, and names the drive and sector of one not
 * yet reported.
 */
#include "tool/disk/failed_writes.hpp"

#include <algorithm>
#include <vector>

#include "tool/disk/drive_label.hpp"

namespace kavrex::tool {

std::string namedDrive(const platform::DriveMap& drives, std::uint8_t number) {
  for (const platform::Drive& drive : drives.drives()) {
    if (drive.number == number) return drive.label + " (" + drive.setup.path + ")";
  }
  // The temporary label lives until the returned string has copied its text.
  return driveLabel(number).c_str();
}

bool reportWriteFailure(const platform::DriveMap& drives, const char* whatFailed, std::FILE* err) {
  const std::vector<platform::FailedTransfer>& failed = drives.failedTransfers();
  const auto isWrite = [](const platform::FailedTransfer& f) { return f.transfer.write; };
  if (std::ranges::none_of(failed, isWrite)) return false;
  // A separate search, because a write the map already reported still makes the result true but
  // needs no second line.
  const auto unsaid =
      std::ranges::find_if(failed, [&](const platform::FailedTransfer& f) { return isWrite(f) && !f.said; });
  if (unsaid != failed.end()) {
    // The sector named is the first one not done: a write at LBA 100 with 3 sectors done reports
    // 103.
    const platform::TransferRecord& write = unsaid->transfer;
    std::fprintf(err, "kavrex: %s: sector %llu could not be written, so %s failed\n",
                 namedDrive(drives, write.drive).c_str(),
                 static_cast<unsigned long long>(write.lba + write.result.sectorsDone), whatFailed);
  }
  return true;
}

}  // namespace kavrex::tool

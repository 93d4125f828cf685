/*
 * Builds the target line once, so that the console and the question echo, when there is one, get
 * the same text.
 */
#include "tool/ipl/target_line.hpp"

#include <cstdio>
#include <string>

#include "platform/drives/drive_description.hpp"
#include "platform/drives/drive_map.hpp"
#include "tool/disk/drive_label.hpp"
#include "tool/ipl/boot_code.hpp"

namespace kavrex::tool {

void printTargetLine(Context& ctx, std::uint8_t drive, std::string_view replaces) {
  platform::DriveMap& drives = ctx.disk.drives();
  const platform::Drive* found = drives.find(drive);
  if (found == nullptr) return;
  // The conditional needs a common type, hence c_str(); line copies the characters before the full
  // expression ends, while a temporary label still exists.
  std::string line = drive == platform::kFloppyDrive ? "A:" : driveLabel(drive).c_str();
  line += " = " + platform::driveDescription(*found, drives.sysfsRoot());
  if (!replaces.empty()) line += "; replaces: " + std::string(replaces);
  line += "\n";
  std::fputs(line.c_str(), ctx.console.out);
  if (ctx.questions.echo != nullptr) std::fputs(line.c_str(), ctx.questions.echo);
}

std::string bootCodeToReplace(Context& ctx, std::uint8_t drive) {
  return bootCodeOfDrive(ctx.disk.drives(), drive);
}

}  // namespace kavrex::tool

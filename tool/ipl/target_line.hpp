#pragma once
// The line that names a drive a command is about to write, printed before
// the command's first question so that the person answering knows which
// disk it is: "HDD#1 = /dev/sdb, 80.0 GB (156301488 sectors), WDC WD800JB".
// It also goes where the questions are echoed (standard error when standard
// output is a file).

#include <cstdint>
#include <string_view>

#include "tool/run/context.hpp"

namespace kavrex::tool {

// "HDD#n = ..." for a hard disk, "A: = ..." for the diskette; nothing for a
// drive that is absent (the command fails on it before it asks). `replaces`,
// when not empty, names what the write replaces: "; replaces: GRUB 2
// (boot.img)".
void printTargetLine(Context& ctx, std::uint8_t drive, std::string_view replaces = {});

// The boot code the install replaces, as --list-drives names it.
std::string bootCodeToReplace(Context& ctx, std::uint8_t drive);

}  // namespace kavrex::tool

#pragma once
// --boot: the PC powered on from a drive, as a BIOS starts it, with the
// boot code found there running in front of the terminal or a key script
// (terminal/front_end.hpp). What the boot code writes goes to the drives.
//
// It ends when the boot code starts a boot sector it loaded to 0000:7C00:
// one line names the drive, the sector's LBA, the MBR entry that starts
// there (if one does) and DL, and the exit status is 0. A boot sector that
// cannot be read or lacks 55h AAh is not started (exit 1); nor is a boot
// code that stops on a fault (exit 1, the fault named). A key wait after the
// last scripted key prints the screen and ends with kExitKeysRanOut
// (tool/run/exit_codes.hpp). A write of the boot code that failed or was
// refused turns any of these ends into 1, with a line on standard error
// unless the drive map said why (tool/disk/failed_writes.hpp).

#include <cstdint>

#include "platform/pc/pc.hpp"
#include "tool/run/context.hpp"

namespace kavrex::tool {

// Powers `pc` on from `drive`; the exit status of the run. The PC is the
// caller's, so that its screen and memory can be seen afterwards.
int runPowerOn(platform::Pc& pc, std::uint8_t drive, const Console& console);

// The command table's --boot: a PC over the run's BIOS disk, powered on
// from ctx.settings.drive.
int commandPowerOn(Context& ctx);

}  // namespace kavrex::tool

#pragma once
// "quorvane2": the V2 boot menu run as a test in the tool's own PC, on the
// drives given, in front of the terminal or a key script
// (terminal/front_end.hpp). A fresh copy of the carried segment runs one
// menu pass through its entry runMenuTest, which marks the run as one under
// the tool: no countdown or auto boot, [B] and Return boot nothing and
// write nothing, the option save fails. [W] writes the changed tables (and
// the NTFS boot sectors it renames) to the drives, as at boot.
//
// The menu runs with the boot options the tool carries, not the disk's.
// When HDD#1 holds a V2 that its MBR stage would enter and whose option
// bytes differ from the carried ones, one line after the run names the
// options that differ and says that --boot runs the installed menu with
// them: another countdown, hide scope or extension access can make a key act
// otherwise at boot than it did here.
//
// The exit status is 0 when the menu was left with E or the key script ran
// out at a key wait; 1 when the menu stopped on a fault (named in a line on
// standard output after the screen), and 1 too, the screen as the menu left
// it, when a write of its [W] failed or was refused or when HDD#1's MBR
// could not be read, so the menu listed nothing (said in a line on standard
// error unless the drive map said why); the front end's own codes when the
// run could not start or a signal stopped it.

#include "tool/run/context.hpp"

namespace kavrex::tool {

int commandTestMode(Context& context);

}  // namespace kavrex::tool

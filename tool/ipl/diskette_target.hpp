#pragma once
// What fdinst will write to: drive A: must be a diskette. A path given by
// --fd may name any image or block device, and fdinst writes its sector 1
// (V2: sectors 1 to 14) without a table behind the code, so a hard disk
// image there would lose its partition table.

#include "tool/run/context.hpp"

namespace kavrex::tool {

// True, with the reason printed, when fdinst must not write: bu= or buonly
// on the command line (fdinst makes no copy and no dry run); an A: whose
// size is no standard diskette format; an A: whose sector 1 holds a
// partition table that no kavrex block put there. An absent A: is left to
// the write, which fails on it.
bool refuseDisketteTarget(Context& ctx);

}  // namespace kavrex::tool

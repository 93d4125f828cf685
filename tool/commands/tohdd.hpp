#pragma once
// tohdd: writes a saved boot area back to the hard disk `drive`. The file
// check has decided the file's kind: a 512-byte MBR image goes back to
// sector 1 after one " sure "; a backup file is checked against the disk
// first (tohdd_checks), the user picks the classes of sectors to restore,
// and each chosen record goes back to its address in file order. With bu=
// each sector's old content is copied (and synced) before it is written;
// buonly writes only that copy.
//
// Exit code: 0 after a restore or any "no"; 1 when the backup cannot be
// read, the checks refuse it ("data or operation error."), the drive does
// not give its geometry, the copy cannot be made or a sector cannot be
// copied or written. The first failure stops every later write to the
// disk; the copy still receives the remaining sectors.

#include "tool/run/context.hpp"

namespace kavrex::tool {

int commandTohdd(Context& ctx);

}  // namespace kavrex::tool

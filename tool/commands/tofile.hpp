#pragma once
// tofile: saves the boot area of the hard disk `drive` to the file argument.
// With V2 (the default) a backup file: the header with the drive's
// geometry, the MBR and the extended tables as the V2 block's scan read
// them, the tables of the type-0Fh and 85h extended partitions the scan
// does not follow (kind 05h too, so that tohdd restores them), then the
// extraMBR area (sectors 2 .. areaEnd of cylinder 0, head 0). With V1 a
// plain 512-byte image of sector 1. The disk is only read.
//
// The file is replaced only by a written backup: a run that fails keeps
// what the name held before (StagedFile). A disk whose MBR cannot be read,
// or with more tables than a backup keeps (100, as the boot menu), gets no
// file. A linked table that cannot be read is named and left out: the rest
// is written, and the run ends with 1.
//
// Exit code: 0 after " file '%s' write Ok. " of a backup of every table, or
// a no to " sure "; for V1 the BIOS status when sector 1 cannot be read; 1
// for every other failure and for a backup without a table that could not
// be read.

#include "tool/run/context.hpp"

namespace kavrex::tool {

int commandTofile(Context& ctx);

}  // namespace kavrex::tool

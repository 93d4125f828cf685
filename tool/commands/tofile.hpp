#pragma once
// tofile: saves the boot area of the hard disk `drive` to the file argument.
// With V2 (the default) a backup file: the header with the drive's
// geometry, the MBR and the extended tables as the V2 block's scan read
// them, then the extraMBR area (sectors 2 .. areaEnd of cylinder 0, head 0).
// With V1 a plain 512-byte image of sector 1. The disk is only read.
//
// The file is replaced only by a whole backup: a run that fails keeps what
// the name held before (StagedFile). A backup that would miss a table the
// disk links to (an unreadable MBR or extended table) is refused.
//
// Exit code: 0 after " file '%s' write Ok. " or a no to " sure "; for V1 the
// BIOS status when sector 1 cannot be read; 1 for every other failure.

#include "tool/run/context.hpp"

namespace kavrex::tool {

int commandTofile(Context& ctx);

}  // namespace kavrex::tool

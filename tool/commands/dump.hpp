#pragma once
// dump: sectors in hexadecimal and as characters. The file's kind (set as
// iplType by the file check), or the "V1"/"V2" word without a file, picks
// the form: one MBR (V1: a 512-byte image or the disk's MBR), or records
// (V2: every sector a backup file holds, or the MBR and the extended tables
// the partition scan of a disk finds). Nothing is written to any disk or
// file.

#include <cstdio>
#include <span>

#include "common/chs.hpp"
#include "tool/records/record_list.hpp"
#include "tool/run/context.hpp"

namespace kavrex::tool {

// Exit code: 0 when the dump is printed, 1 when the one-sector form cannot
// read its file or MBR, when the disk's scan cannot read its MBR, or when a
// backup file can no longer be opened.
int commandDump(Context& ctx);

// "MBR area" for 0/0/1, "extraMBR area" for the rest of cylinder 0 head 0,
// else "".
const char* areaTag(const Chs& chs);

// The disk form of the record dump: a heading naming the drive, address and
// area of each record, then its sector. A record whose kind is 0 ends the
// list.
void dumpRecordList(std::FILE* out, std::span<const SectorRecordBytes> records);

}  // namespace kavrex::tool

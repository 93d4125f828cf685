#pragma once
// view and viewall: a hard disk's or a file's partition tables. The file's
// kind (set as iplType by the file check), or the "V1"/"V2" word without a
// file, picks the one-sector table of one MBR (V1) or the record-list table
// of the MBR and every extended table (V2); viewall shows the record list in
// full, one block per table. Nothing is written to any disk or file.

#include <cstdint>
#include <cstdio>
#include <span>

#include "tool/records/record_list.hpp"
#include "tool/run/context.hpp"

namespace kavrex::tool {

// Exit code: 0 when the display is printed, 1 when the one-sector table
// cannot read its file or MBR, when the disk's scan cannot read its MBR, or
// when a backup file can no longer be opened.
int commandView(Context& ctx);

// The heading and the four entries of the MBR in `mbr` (512 bytes).
void printOneSectorTable(std::FILE* out, std::span<const std::uint8_t> mbr);

// The record-list table. Without viewAll: one heading, the four MBR entries
// and the logical partitions of the extended tables (their empty entries and
// links left out), numbered straight through, with starts as sector numbers
// on the disk. With viewAll: a block per record, every entry as stored,
// numbered 1 to 4. A record whose kind is 0 ends the list.
void printRecordList(std::FILE* out, std::span<const SectorRecordBytes> records, bool viewAll);

}  // namespace kavrex::tool

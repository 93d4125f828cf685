#pragma once
// view's notes on MBR entries that lead to tables the boot menu does not
// follow: an extended partition of type 0Fh or 85h (the scan follows type
// 05h only, so the menu lists no logical drive inside it) and a protective
// MBR (type EEh: the disk has a GPT, whose partitions the menu does not
// list).

#include <cstdio>
#include <span>

#include "tool/records/record_list.hpp"

namespace kavrex::tool {

// One line for each such entry of the MBR, the list's first record if it is
// one; nothing otherwise.
void printUnfollowedTableNotes(std::FILE* out, std::span<const SectorRecordBytes> records);

}  // namespace kavrex::tool

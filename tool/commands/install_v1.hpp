#pragma once
// inst and fdinst with V1: the 446-byte V1 block over the code area of an MBR
// whose partition table and signature come from a hard disk. inst rewrites
// sector 1 of the hard disk; fdinst writes that sector to sector 1 of the
// diskette in A:. No other sector is written, and neither command makes a
// bu= copy or a dry run: those belong to the V2 install, so inst refuses the
// words rather than write what the user asked only to copy.
//
// inst refuses a disk whose sector 1 is no partition table, before any
// question. It warns, before the question, of what the block takes from
// the disk: the disk identifier in bytes 1B8h-1BDh, and on a GPT disk the
// menu shows only the protective entry.
//
// Exit codes: 0 for success and for a confirmation answered no; 1 when the
// first MBR read of inst fails, the disk or the words are refused or the
// block is; otherwise the BIOS status of the read or write that failed.

#include <cstdint>
#include <cstdio>

#include "tool/ipl/ipl_images.hpp"
#include "tool/run/context.hpp"
#include "tool/run/run_settings.hpp"

namespace kavrex::tool {

// Replaces the V1HideTable of `image` from the systemID= numbers and prints
// the old and the new visible IDs; each given ID is stored with bit 4 set,
// the entries not given become 00h. Does nothing and prints nothing when
// systemIdCount is 0 or less.
void ApplyCustomSystemIds(const RunSettings& settings, V1Image& image, std::FILE* out);

// inst, V1, to the hard disk settings.drive, with the given block (the
// carried one unless a test hands another). Each gives its exit code.
int commandInstV1(Context& ctx, V1Image image);
int commandInstV1(Context& ctx);

// fdinst, V1: the block and hard disk settings.drive's partition table to A:.
int commandFdinstV1(Context& ctx, V1Image image);
int commandFdinstV1(Context& ctx);

}  // namespace kavrex::tool

#pragma once
// inst and fdinst with V2: the MBR code into sector 1 and the thirteen
// extraMBR sectors into sectors 2 to 14 of cylinder 0 head 0.
//
// inst keeps the disk's partition table and everything of sector 1 behind
// the code. Before it writes it looks at sectors 2 to 14: an earlier install
// of the same block is offered a re-install that keeps its option bytes,
// and data of another program is warned about. It writes sectors 2 to 14
// first and sector 1 last, so that a cut leaves the old MBR or a complete
// install. With bu= each sector's old content goes to the copy file just
// before the sector is written; buonly writes nothing to the disk. It refuses a disk whose sector 1 is no
// partition table, a GPT disk and a disk whose partition starts inside the
// sectors it writes, before any question.
//
// fdinst writes the fourteen sectors to the diskette in A: without looking
// at it, with the boot signature that a BIOS needs to start a diskette.
//
// Exit codes: 0 for success and for a question answered no; the BIOS status
// when the second MBR read of inst or the diskette write fails; 1 for every
// other failure.

#include "tool/ipl/ipl_images.hpp"
#include "tool/run/context.hpp"

namespace kavrex::tool {

// inst, V2, to the hard disk settings.drive, with the given block layout
// (the carried one unless a test hands another).
int commandInstV2(Context& ctx, const V2ImageLayout& layout);
int commandInstV2(Context& ctx);

// fdinst, V2, to A:.
int commandFdinstV2(Context& ctx, const V2ImageLayout& layout);
int commandFdinstV2(Context& ctx);

}  // namespace kavrex::tool

#pragma once
// What a command receives: the run's settings, the shared sector buffer, the
// console streams and the PC's services. One object per run, so that tests
// can run commands side by side. The floors below the commands take only its
// DiskAccess.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/chs.hpp"
#include "platform/bios/bios_disk.hpp"
#include "tool/run/prompt.hpp"
#include "tool/run/run_settings.hpp"

namespace kavrex::tool {

class IplSegment;  // tool/ipl/ipl_segment.hpp

inline constexpr std::size_t kSectorBufferSectors = 27;

// 27 sectors: the MBR, then the sectors that follow it on the first track.
// The display commands also keep one 528-byte record of a backup file here.
struct SectorBuffer {
  std::array<std::uint8_t, kSectorBufferSectors * kSectorBytes> bytes{};
};

// Standard output carries the messages, standard error only the C library's
// error text after a failed file operation, standard input only answers.
struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::FILE* in = stdin;
};

// What the floors below the commands (disk/, records/, the images of ipl/)
// work with: the PC's BIOS disk, the sector buffer, and the console with its
// questions. Not the run's settings, nor its V2 segment. How many sectors of
// the buffer an MBR-area transfer moves is the caller's argument, not state
// kept here.
struct DiskAccess {
  platform::BiosDisk& disk;
  SectorBuffer buffer;
  Console console;
  Questions questions;  // how the console's yes/no questions are answered
};

// The run: its disk access, with the settings the words gave and the V2
// segment the commands call.
struct Context : DiskAccess {
  explicit Context(platform::BiosDisk& biosDisk, Console streams = {})
      : DiskAccess{biosDisk, {}, streams, {}} {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  RunSettings settings;
  // The V2 segment whose entries scan a drive and move sector records;
  // loaded fresh on first use (runSegment), at most once a run. Shared
  // ownership only so that this floor need not know the segment's type.
  std::shared_ptr<IplSegment> iplSegment;
};

}  // namespace kavrex::tool

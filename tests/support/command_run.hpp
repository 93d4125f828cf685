#pragma once
// One command's run inside the test's own process: the drives are the given
// images (none by default), a BIOS disk service over them, and a context
// whose console output and error streams are held in memory. The drive
// map's own messages go to the same error stream; standard input is the
// process's unless a test gives its answers.

#include <cstdio>
#include <utility>

#include "platform/bios/bios_disk.hpp"
#include "platform/drives/drive_map.hpp"
#include "tests/support/captured_stream.hpp"
#include "tool/run/context.hpp"

namespace kavrex::test {

struct CommandRun {
  explicit CommandRun(platform::DriveConfig config = {}, std::FILE* in = stdin)
      : drives(std::move(config), err.file()),
        disk(drives),
        ctx(disk, tool::Console{out.file(), err.file(), in}) {}

  CapturedStream out;
  CapturedStream err;
  platform::DriveMap drives;
  platform::BiosDisk disk;
  tool::Context ctx;
};

}  // namespace kavrex::test

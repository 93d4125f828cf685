#pragma once
// One display command's run for the tests: its own console streams in
// memory and a PC whose drives are the given images (none by default).

#include <cstdio>
#include <utility>

#include "tests/unit/display_test_support.hpp"
#include "platform/bios_disk.hpp"
#include "platform/drive_map.hpp"
#include "tool/context.hpp"

namespace kavrex::test {

struct DisplayRun {
  explicit DisplayRun(platform::DriveConfig config = {})
      : drives(std::move(config), err.file()),
        disk(drives),
        ctx(disk, tool::Console{out.file(), err.file(), stdin}) {}

  CapturedStream out;
  CapturedStream err;
  platform::DriveMap drives;
  platform::BiosDisk disk;
  tool::Context ctx;
};

}  // namespace kavrex::test

#pragma once
// The real kavrex installs its V1 or V2 block to the first of two disks,
// both given by --hdd, as the boot tests on either emulator need it.

#include "tests/support/disk_image.hpp"
#include "tests/support/run_kavrex.hpp"

namespace kavrex::test {

enum class Block { v1, v2 };

// Answers "ready" and "sure" with yes; V1 asks only the first.
KavrexResult installBlock(Block block, const DiskImage& first, const DiskImage& second);

}  // namespace kavrex::test

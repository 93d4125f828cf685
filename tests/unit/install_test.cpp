// inst and fdinst in-process, for what the binary cannot show: a block that
// its preparation refuses (a V1 block too large for the MBR, a V2 image
// too large for the sector buffer) ends the run as failed, and nothing is
// written.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/drives/drive_map.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/target_line.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/text_input.hpp"
#include "tool/commands/install_v1.hpp"
#include "tool/commands/install_v2.hpp"

namespace kavrex::test {
namespace {

platform::DriveSpec specOf(const DiskImage& image) {
  return platform::DriveSpec{image.path().string(), std::nullopt, false, {}};
}

tool::V1Image oversizedV1Block() {
  tool::V1Image image = tool::carriedV1Image();
  image.descriptor.end = static_cast<std::uint16_t>(image.descriptor.end + 1);
  image.block.push_back(0x90);
  return image;
}

tool::V2ImageLayout oversizedV2Image() {
  tool::V2ImageLayout layout = tool::carriedV2Layout();
  layout.descriptor.end = static_cast<std::uint16_t>(layout.descriptor.start + 13825);
  return layout;
}

// Sector 1 of both images before the install: no boot code.
const std::string kZeros = "zeros (no boot code)";

TEST(Install, RefusedBlockEndsAsFailedAndNothingIsWritten) {
  const std::string floppyDialogue = "\n Caution: DATA LOST in FLOPY DISK(A:) \n\n install ";
  struct Case {
    const char* name;
    std::function<int(tool::Context&)> command;
    std::string out;
  };
  const Case cases[] = {
      {"V1 inst", [](tool::Context& ctx) { return tool::commandInstV1(ctx, oversizedV1Block()); },
       " install V1 IPL to HDD#1 \n{hdd} sure  Y/N ? bad IPL size. size(447) max(446)\n"},
      {"V1 fdinst", [](tool::Context& ctx) { return tool::commandFdinstV1(ctx, oversizedV1Block()); },
       floppyDialogue + "V1 IPL to FD(A:) \n{fd} sure  Y/N ? bad IPL size. size(447) max(446)\n"},
      {"V2 inst", [](tool::Context& ctx) { return tool::commandInstV2(ctx, oversizedV2Image()); },
       " install V2 IPL to HDD#1 \n{hdd} check disk information. ready ?  Y/N ? "
       "largest ipl routine. (size=13825)\n"},
      {"V2 fdinst", [](tool::Context& ctx) { return tool::commandFdinstV2(ctx, oversizedV2Image()); },
       floppyDialogue + "V2 IPL to FD(A:) \n{fd} sure  Y/N ? largest ipl routine. (size=13825)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DiskImage disk(dir / "hdd.img", 4096);
    disk.setPrimary(0, PrimarySpec{.type = 0x06, .startLba = 63, .sizeSectors = 2000, .active = true});
    DiskImage floppy(dir / "fd.img", 2880, ImageGeometry{.heads = 2, .sectorsPerTrack = 18});
    const std::vector<std::uint8_t> diskBefore = disk.readSectors(0, 16);
    const std::vector<std::uint8_t> floppyBefore = floppy.readSectors(0, 16);

    platform::DriveConfig config;
    config.hardDisks.push_back(specOf(disk));
    config.floppy = specOf(floppy);
    TextInput yes("y\ny\n");
    CommandRun run(config, yes.file());

    EXPECT_EQ(c.command(run.ctx), 1);
    std::string out = c.out;
    for (const auto& [mark, line] : {std::pair{std::string("{hdd}"), targetLine("HDD#1", disk.path(), kZeros)},
                                     std::pair{std::string("{fd}"), targetLine("A:", floppy.path(), kZeros)}}) {
      if (const std::size_t at = out.find(mark); at != std::string::npos) out.replace(at, mark.size(), line);
    }
    EXPECT_EQ(run.out.text(), out);
    EXPECT_EQ(run.err.text(), "");
    EXPECT_EQ(disk.readSectors(0, 16), diskBefore);
    EXPECT_EQ(floppy.readSectors(0, 16), floppyBefore);
  }
}

}  // namespace
}  // namespace kavrex::test

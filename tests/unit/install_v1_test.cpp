// inst and fdinst with V1 in-process, for what the binary cannot show: a
// V1 block too large for the MBR is refused before anything is written, and
// the run ends as failed.

#include "tool/commands/install_v1.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/drive_map.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/text_input.hpp"

namespace kavrex::test {
namespace {

platform::DriveSpec specOf(const DiskImage& image) {
  return platform::DriveSpec{image.path().string(), std::nullopt, false, {}};
}

TEST(InstallV1, OversizedBlockIsRefusedAndNothingIsWritten) {
  using Command = int (*)(tool::Context&, tool::V1Image);
  struct Case {
    const char* name;
    Command command;
    const char* out;
  };
  const Case cases[] = {
      {"inst", tool::commandInstV1,
       " install V1 IPL to HDD#1 \n sure  Y/N ? bad IPL size. size(447) max(446)\n"},
      {"fdinst", tool::commandFdinstV1,
       "\n Caution: DATA LOST in FLOPY DISK(A:) \n\n install V1 IPL to FD(A:) \n sure  Y/N ? "
       "bad IPL size. size(447) max(446)\n"},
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
    TextInput yes("y\n");
    CommandRun run(config, yes.file());
    run.ctx.settings.iplType = tool::IplType::v1;

    tool::V1Image image = tool::carriedV1Image();
    image.descriptor.end = static_cast<std::uint16_t>(image.descriptor.end + 1);
    image.block.push_back(0x90);

    EXPECT_EQ(c.command(run.ctx, image), 1);
    EXPECT_EQ(run.out.text(), c.out);
    EXPECT_EQ(run.err.text(), "");
    EXPECT_EQ(disk.readSectors(0, 16), diskBefore);
    EXPECT_EQ(floppy.readSectors(0, 16), floppyBefore);
  }
}

}  // namespace
}  // namespace kavrex::test

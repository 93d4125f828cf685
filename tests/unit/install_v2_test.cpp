// inst and fdinst with V2 in-process, for what the binary cannot show: a V2
// block that the preparation refuses ends the install as failed, and
// nothing is written.

#include "tool/commands/install_v2.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drive_map.hpp"
#include "tests/support/answer_stream.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {
namespace {

platform::DriveSpec specOf(const DiskImage& image) {
  return platform::DriveSpec{image.path().string(), std::nullopt, false, {}};
}

TEST(InstallV2, RefusedImageEndsAsFailedAndNothingIsWritten) {
  using Command = int (*)(tool::Context&, const tool::V2ImageLayout&);
  struct Case {
    const char* name;
    Command command;
    const char* out;
  };
  const Case cases[] = {
      {"inst", tool::commandInstV2,
       " install V2 IPL to HDD#1 \n check disk information. ready ?  Y/N ? "
       "largest ipl routine. (size=13825)\n"},
      {"fdinst", tool::commandFdinstV2,
       "\n Caution: DATA LOST in FLOPY DISK(A:) \n\n install V2 IPL to FD(A:) \n sure  Y/N ? "
       "largest ipl routine. (size=13825)\n"},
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
    AnswerStream yes("y\ny\n");
    CommandRun run(config, yes.file());

    tool::V2ImageLayout layout = tool::carriedV2Layout();
    layout.descriptor.end = static_cast<std::uint16_t>(layout.descriptor.start + 13825);

    EXPECT_EQ(c.command(run.ctx, layout), 1);
    EXPECT_EQ(run.out.text(), c.out);
    EXPECT_EQ(run.err.text(), "");
    EXPECT_EQ(disk.readSectors(0, 16), diskBefore);
    EXPECT_EQ(floppy.readSectors(0, 16), floppyBefore);
  }
}

}  // namespace
}  // namespace kavrex::test

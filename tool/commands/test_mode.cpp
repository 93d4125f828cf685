#include "tool/commands/test_mode.hpp"

#include <cstdio>

#include "common/v2_layout.hpp"
#include "platform/pc/pc.hpp"
#include "tool/ipl/ipl_segment.hpp"
#include "tool/run/exit_codes.hpp"
#include "tool/terminal/front_end.hpp"

namespace kavrex::tool {
int commandTestMode(Context& context) {
  // Its own copy of the carried segment, not the run's shared one: what the
  // menu leaves in it (UnderDos, the tool's slot limit, edited options)
  // stays in this copy.
  IplSegment segment(context.disk, context.console.err);
  const terminal::FrontEndRun run =
      terminal::runOnFrontEnd(segment.pc(), context.console, [](platform::Pc& pc) {
        return pc.farCall(kIplSegment, v2::runMenuTest, platform::Registers{});
      });
  if (run.exitCode) return *run.exitCode;
  switch (run.result->reason) {
    case platform::StopReason::returned:
    case platform::StopReason::keyWaitEmpty:
      // A [W] that met a table another program had changed wrote nothing
      // more; the drive map said so.
      return context.disk.drives().sectorChangedSinceRead() ? kExitFault : kExitEnded;
    default:
      std::fprintf(context.console.out, "the boot menu stopped: %s\n", run.result->error.c_str());
      return kExitFault;
  }
}

}  // namespace kavrex::tool

#include "tool/disk/write_preparation.hpp"

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace kavrex::tool {

Result prepareToWrite(Context& ctx, std::uint8_t drive) {
  const bool answeredAtTerminal = ::isatty(::fileno(ctx.console.in)) == 1;
  std::fflush(ctx.console.out);  // what was said so far stands before the map's lines
  if (!ctx.disk.drives().prepareToWrite(drive, !answeredAtTerminal)) return Result::failed();
  return Result::success();
}

Result unchangedSinceRead(DiskAccess& access, std::uint8_t drive,
                          std::span<const SectorRecordBytes> records) {
  std::vector<std::uint64_t> lbas;
  for (const SectorRecordBytes& record : records) lbas.push_back(recordLba(record));
  std::fflush(access.console.out);  // the map's line follows what was said
  if (!access.disk.drives().stillAsRead(drive, lbas)) return Result::failed();
  return Result::success();
}

}  // namespace kavrex::tool

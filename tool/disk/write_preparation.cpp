#include "tool/disk/write_preparation.hpp"

#include <unistd.h>

#include <cstdio>

namespace kavrex::tool {

Result prepareToWrite(Context& ctx, std::uint8_t drive) {
  const bool answeredAtTerminal = ::isatty(::fileno(ctx.console.in)) == 1;
  std::fflush(ctx.console.out);  // what was said so far stands before the map's lines
  if (!ctx.disk.drives().prepareToWrite(drive, !answeredAtTerminal)) return Result::failed();
  return Result::success();
}

}  // namespace kavrex::tool

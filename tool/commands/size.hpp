#pragma once
// "size": the extents of the two carried IPL blocks, for whoever builds or
// checks them. Reads no disk.

#include <cstdio>

#include "tool/ipl/ipl_images.hpp"
#include "tool/run/context.hpp"

namespace kavrex::tool {

// Prints the extents of both blocks, with a refusal line for a block that
// would reach into the partition area.
void printSizeInformation(std::FILE* out, const V1ImageDescriptor& v1Image,
                          const V2ImageLayout& v2Image);

// The command on the carried blocks; exit code 0.
int commandSize(Context& ctx);

}  // namespace kavrex::tool

#pragma once
// Every byte of a buffer written to a descriptor: a write the kernel cuts
// short goes on from where it stopped, and an interrupted one is made again.

#include <cstdint>
#include <span>

namespace kavrex::tool {

// True when all of `bytes` went out. False with errno set otherwise; a
// write that takes nothing counts as a full disk (ENOSPC).
bool writeWhole(int fd, std::span<const std::uint8_t> bytes);

}  // namespace kavrex::tool

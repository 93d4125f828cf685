#pragma once
// A write pass's hold on the drive map's flushes: while it lasts, sector
// writes are not flushed one by one; the pass flushes a drive where the
// order of its writes matters and once at its end.

#include <cstdint>

#include "platform/drives/drive_map.hpp"

namespace kavrex::tool {

class HeldWrites {
 public:
  explicit HeldWrites(platform::DriveMap& drives) : drives_(drives) { drives_.holdWrites(true); }
  ~HeldWrites() { drives_.holdWrites(false); }
  HeldWrites(const HeldWrites&) = delete;
  HeldWrites& operator=(const HeldWrites&) = delete;

  // The drive's writes so far on the host's disk; false (said on the map's
  // error stream) when the flush failed.
  bool flush(std::uint8_t drive) { return drives_.flushWrites(drive); }

 private:
  platform::DriveMap& drives_;
};

}  // namespace kavrex::tool

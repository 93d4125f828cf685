#pragma once
// Every BIOS service call the boot code made, with its registers before and
// after, so tests can count and inspect them (e.g. the presence tests, INT 13h
// 41h, of a partition scan).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cpu/machine.hpp"

namespace kavrex::platform {

struct BiosCall {
  std::uint8_t interrupt = 0;
  Registers in;
  Registers out;
  std::uint8_t function() const { return highByte(in.ax); }
  bool carry() const { return (out.flags & kCarryFlag) != 0; }
};

class BiosCallLog {
 public:
  void record(const BiosCall& call) { calls_.push_back(call); }
  void clear() { calls_.clear(); }
  const std::vector<BiosCall>& all() const { return calls_; }
  std::size_t size() const { return calls_.size(); }

  std::size_t count(std::uint8_t interrupt, std::uint8_t function) const {
    std::size_t n = 0;
    for (const BiosCall& call : calls_) {
      if (call.interrupt == interrupt && call.function() == function) ++n;
    }
    return n;
  }
  std::vector<BiosCall> of(std::uint8_t interrupt, std::uint8_t function) const {
    std::vector<BiosCall> matching;
    for (const BiosCall& call : calls_) {
      if (call.interrupt == interrupt && call.function() == function) matching.push_back(call);
    }
    return matching;
  }

 private:
  std::vector<BiosCall> calls_;
};

}  // namespace kavrex::platform

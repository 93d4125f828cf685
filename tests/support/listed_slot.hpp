#pragma once
// What a slot of the scan's list names, for comparing whole lists in tests.

#include <cstdint>
#include <ostream>

namespace kavrex::test {

struct Listed {
  std::uint8_t kind = 0;
  std::uint8_t drive = 0;
  std::uint32_t lba = 0;
  friend bool operator==(const Listed&, const Listed&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Listed& listed) {
  return out << "{kind " << int{listed.kind} << ", drive " << std::hex << int{listed.drive} << std::dec
             << ", LBA " << listed.lba << "}";
}

}  // namespace kavrex::test

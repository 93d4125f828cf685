#pragma once
// The labels of the built V2 segment, from the assembler's symbol map
// (build/ipl2/ipl2.map), so tests reach routines that have no fixed address.

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kavrex::test {

using V2Symbols = std::map<std::string, std::uint32_t>;

// Every label of the map: lines "  <real>  <virtual>  <name>" in hex.
inline V2Symbols loadV2SymbolMap() {
  const std::string path = KAVREX_BUILD_DIR "/ipl2/ipl2.map";
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": V2 symbol map not built");
  V2Symbols labels;
  const std::regex line(R"(^\s+([0-9A-F]+)\s+([0-9A-F]+)\s+([A-Za-z_][A-Za-z0-9_.]*)\s*$)");
  for (std::string row; std::getline(in, row);) {
    std::smatch m;
    if (std::regex_match(row, m, line)) {
      labels[m[3]] = static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16));
    }
  }
  return labels;
}

// The offset of one label; throws when the segment has none of that name.
inline std::uint16_t v2Symbol(const std::string& name) {
  static const V2Symbols labels = loadV2SymbolMap();
  auto found = labels.find(name);
  if (found == labels.end()) throw std::runtime_error("no V2 label " + name);
  return static_cast<std::uint16_t>(found->second);
}

}  // namespace kavrex::test

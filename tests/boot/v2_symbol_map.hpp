#pragma once
// The labels and constants of the built V2 segment, from the assembler's
// symbol map (build/ipl2/ipl2.map), so tests reach routines that have no
// fixed address and compare the boot code's constants with the tool's.

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>

namespace kavrex::test {

using V2Symbols = std::map<std::string, std::uint32_t>;

// Every line of the map that `line` matches: the name its group `nameGroup`
// holds, the hex value of its group `valueGroup`.
inline V2Symbols readV2Map(const std::regex& line, std::size_t valueGroup, std::size_t nameGroup) {
  const std::string path = KAVREX_BUILD_DIR "/ipl2/ipl2.map";
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": V2 symbol map not built");
  V2Symbols found;
  for (std::string row; std::getline(in, row);) {
    std::smatch m;
    if (std::regex_match(row, m, line)) {
      found[m[nameGroup]] = static_cast<std::uint32_t>(std::stoul(m[valueGroup], nullptr, 16));
    }
  }
  return found;
}

// Every label of the map: lines "  <real>  <virtual>  <name>" in hex.
inline V2Symbols loadV2SymbolMap() {
  return readV2Map(std::regex(R"(^\s+([0-9A-F]+)\s+([0-9A-F]+)\s+([A-Za-z_][A-Za-z0-9_.]*)\s*$)"), 1, 3);
}

// Every constant of the map: lines "<value>  <NAME>", the value in eight hex
// digits, the name in capitals.
inline V2Symbols loadV2MapConstants() {
  return readV2Map(std::regex(R"(^([0-9A-F]{8})\s+([A-Z_][A-Z0-9_]*)\s*$)"), 1, 2);
}

// The offset of one label; throws when the segment has none of that name.
inline std::uint16_t v2Symbol(const std::string& name) {
  static const V2Symbols labels = loadV2SymbolMap();
  auto found = labels.find(name);
  if (found == labels.end()) throw std::runtime_error("no V2 label " + name);
  return static_cast<std::uint16_t>(found->second);
}

}  // namespace kavrex::test

/*
 * Finds the name of a partition type ID by a linear search of a constant table. Compile-time
 * checks hold that table to two rules, no ID twice and a visible twin for each hidden ID, so a row
 * that breaks either one stops the build.
 */
#include "tool/records/partition_types.hpp"

#include <string_view>

namespace kavrex::tool {

namespace {

constexpr bool idsAreUnique() {
  for (std::size_t i = 0; i < PartitionTypeTable.size(); ++i) {
    for (std::size_t j = i + 1; j < PartitionTypeTable.size(); ++j) {
      if (PartitionTypeTable[i].id == PartitionTypeTable[j].id) return false;
    }
  }
  return true;
}
static_assert(idsAreUnique(), "the lookup takes the first equal ID; order must decide nothing");

constexpr bool hasVisibleTwin(const PartitionTypeEntry& hidden) {
  for (const auto& visible : PartitionTypeTable) {
    // Clearing bit 10h gives the visible ID, as 1Eh gives 0Eh. The names are compared as text,
    // since comparing the pointers would compare addresses.
    if (!visible.hidden && visible.id == (hidden.id & ~0x10) &&
        std::string_view(visible.name) == std::string_view(hidden.name)) {
      return true;
    }
  }
  return false;
}

constexpr bool hiddenIdsHaveVisibleTwins() {
  for (const auto& entry : PartitionTypeTable) {
    if (entry.hidden && !hasVisibleTwin(entry)) return false;
  }
  return true;
}
static_assert(hiddenIdsHaveVisibleTwins(), "a hidden ID is its visible ID with bit 10h set");

}  // namespace

const PartitionTypeEntry* lookupPartitionType(std::uint8_t id) {
  for (const auto& entry : PartitionTypeTable) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

PartitionTypeLabel partitionTypeLabel(std::uint8_t id, const char* hiddenMark) {
  const PartitionTypeEntry* entry = lookupPartitionType(id);
  if (entry == nullptr) return {};
  return {entry->name, entry->hidden ? hiddenMark : ""};
}

}  // namespace kavrex::tool

#include "tool/records/unread_table.hpp"

#include "common/partition_entry.hpp"

namespace kavrex::tool {

namespace {

// Follows the links of one table as the scan does: entries in order, each
// chain to its end before the next entry; links inside extended tables count
// from the MBR entry that started the chain.
class LinkWalk {
 public:
  LinkWalk(std::span<const SectorRecordBytes> records, std::size_t slotLimit)
      : records_(records), slotLimit_(slotLimit) {}

  std::optional<TableAddress> walk(const SectorRecordBytes& table, std::uint32_t baseLba) {
    const bool primary = !isExtendedTableKind(recordKind(table));
    const auto sector = recordData(std::span<const std::uint8_t>(table));
    for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
      const PartitionEntry link = loadPartitionEntry(sector, i);
      if (link.type != kPartitionTypeExtended) continue;
      const std::uint32_t chainBase = primary ? link.startLba : baseLba;
      const TableAddress address{link.start, primary ? link.startLba : link.startLba + baseLba};
      // The scan would have put this table into slot next_; at the limit it
      // asked for no more.
      if (next_ >= slotLimit_) return std::nullopt;
      if (next_ >= records_.size() || !holds(records_[next_], address)) return address;
      const SectorRecordBytes& found = records_[next_++];
      if (auto unread = walk(found, chainBase)) return unread;
    }
    return std::nullopt;
  }

 private:
  static bool holds(const SectorRecordBytes& record, const TableAddress& address) {
    return recordChs(record) == address.chs && recordLba(record) == address.lba;
  }

  std::span<const SectorRecordBytes> records_;
  std::size_t slotLimit_;
  std::size_t next_ = 1;  // the MBR is record 0
};

}  // namespace

std::optional<TableAddress> firstUnreadTable(std::span<const SectorRecordBytes> records,
                                             std::size_t slotLimit) {
  if (records.empty()) return std::nullopt;
  LinkWalk walk(records, slotLimit);
  return walk.walk(records.front(), 0);
}

}  // namespace kavrex::tool

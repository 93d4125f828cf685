#include "tool/records/table_chains.hpp"

#include <algorithm>
#include <cstring>

#include "common/partition_entry.hpp"

namespace kavrex::tool {

namespace {

// Follows the links of one table as the scan does: entries in order, each
// chain to its end before the next entry; links inside extended tables count
// from the MBR entry that started the chain. An unread table leaves its slot
// to the next table read, so the walk goes on without taking a record.
class LinkWalk {
 public:
  LinkWalk(std::span<const SectorRecordBytes> records, std::size_t slotLimit)
      : records_(records), slotLimit_(slotLimit) {}

  TableChains trace() {
    path_.push_back(0);
    walk(records_.front(), 0);
    return std::move(chains_);
  }

 private:
  // false once the walk is over: a loop found, or the slot limit reached.
  bool walk(const SectorRecordBytes& table, std::uint32_t baseLba) {
    const bool primary = !isExtendedTableKind(recordKind(table));
    const auto sector = recordData(std::span<const std::uint8_t>(table));
    for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
      const PartitionEntry link = loadPartitionEntry(sector, i);
      if (link.type != kPartitionTypeExtended) continue;
      const std::uint32_t chainBase = primary ? link.startLba : baseLba;
      const TableAddress address{link.start, primary ? link.startLba : link.startLba + baseLba};
      // The scan would have put this table into slot next_; at the limit it
      // asked for no more.
      if (next_ >= slotLimit_) return false;
      if (next_ >= records_.size() || !holds(records_[next_], address)) {
        chains_.unread.push_back(address);
        continue;
      }
      if (repeatsItsChain(records_[next_])) {
        chains_.loop = TableLoop{address, next_};
        return false;
      }
      path_.push_back(next_);
      const bool goOn = walk(records_[next_++], chainBase);
      path_.pop_back();
      if (!goOn) return false;
    }
    return true;
  }

  static bool holds(const SectorRecordBytes& record, const TableAddress& address) {
    return recordChs(record) == address.chs && recordLba(record) == address.lba;
  }

  // The same sector as a table the walk stands in: its walk would follow the
  // same links again, round and round until the slot limit.
  bool repeatsItsChain(const SectorRecordBytes& record) const {
    const auto data = recordData(std::span<const std::uint8_t>(record));
    return std::any_of(path_.begin(), path_.end(), [&](std::size_t at) {
      const SectorRecordBytes& earlier = records_[at];
      const auto earlierData = recordData(std::span<const std::uint8_t>(earlier));
      return recordLba(earlier) == recordLba(record) &&
             std::memcmp(earlierData.data(), data.data(), data.size()) == 0;
    });
  }

  std::span<const SectorRecordBytes> records_;
  std::size_t slotLimit_;
  std::size_t next_ = 1;            // the MBR is record 0
  std::vector<std::size_t> path_;   // the tables the walk stands in, the MBR first
  TableChains chains_;
};

}  // namespace

TableChains traceTableChains(std::span<const SectorRecordBytes> records, std::size_t slotLimit) {
  if (records.empty()) return {};
  return LinkWalk(records, slotLimit).trace();
}

}  // namespace kavrex::tool

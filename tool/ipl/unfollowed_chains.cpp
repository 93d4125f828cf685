/*
 * Walks partition table chains depth first, starting from the MBR entries of two extended types,
 * and collects the tables it could read. Inside ChainWalk, follow reads one table and walkTable
 * goes through its links, each calling the other. They share the path of open tables, which
 * reveals loops, and the result, whose record count is held to the given room.
 */
#include "tool/ipl/unfollowed_chains.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"

namespace kavrex::tool {

namespace {

bool startsUnfollowedChain(std::uint8_t type) {
  return type == kPartitionTypeExtendedLba || type == kPartitionTypeLinuxExtended;
}

// Wider than the test on MBR entries: a plain extended entry starts no walk there, but is followed
// inside a chain.
bool isLink(std::uint8_t type) {
  return type == kPartitionTypeExtended || startsUnfollowedChain(type);
}

// The record of the table `link` points to, its sector not yet read.
SectorRecordBytes linkedTableRecord(const PartitionEntry& link, std::uint8_t drive,
                                    std::uint32_t lba) {
  SectorRecordHeader header;
  header.kind = kKindExtendedTable;
  header.chs = link.start;
  header.drive = drive;
  storeChs(header.linkEndChs, 0, link.end);
  header.lba = lba;
  header.linkSizeSectors = link.sizeSectors;
  SectorRecordBytes record{};
  storeRecordHeader(record, header);
  return record;
}

class ChainWalk {
 public:
  ChainWalk(IplSegment& segment, std::uint8_t drive, std::size_t room)
      : segment_(segment), drive_(drive), room_(room) {}

  UnfollowedChains walk(const SectorRecordBytes& mbr) {
    const auto sector = recordData(std::span<const std::uint8_t>(mbr));
    for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
      const PartitionEntry entry = loadPartitionEntry(sector, i);
      if (!startsUnfollowedChain(entry.type)) continue;
      if (!follow(entry, entry.startLba, entry.startLba)) break;
    }
    return std::move(chains_);
  }

 private:
  // Reads the table `link` points to (at `lba`) and walks it. False once
  // the room is used up.
  bool follow(const PartitionEntry& link, std::uint32_t lba, std::uint32_t base) {
    const TableAddress address{link.start, lba};
    // Only tables still open above this one count as a loop; one reached again by a separate
    // branch is read and recorded twice. The test precedes the room check, so a loop does not set
    // cutShort.
    if (std::ranges::find(path_, lba) != path_.end()) {
      chains_.loops.push_back(address);
      return true;
    }
    if (chains_.records.size() >= room_) {
      chains_.cutShort = true;
      return false;
    }
    SectorRecordBytes table = linkedTableRecord(link, drive_, lba);
    if (!segment_.readSectorRecord(table)) {
      // An unread table uses no room, and returning true lets the walk go on with the next entry.
      chains_.unread.push_back(address);
      return true;
    }
    chains_.records.push_back(table);
    path_.push_back(lba);
    const bool goOn = walkTable(table, base);
    path_.pop_back();
    return goOn;
  }

  bool walkTable(const SectorRecordBytes& table, std::uint32_t base) {
    const auto sector = recordData(std::span<const std::uint8_t>(table));
    for (std::size_t i = 0; i < kPartitionEntryCount; ++i) {
      const PartitionEntry entry = loadPartitionEntry(sector, i);
      if (!isLink(entry.type)) continue;
      // Links count from the start of the chain, not from the table holding them: with base 1000,
      // a link of 500 leads to LBA 1500, and a link of 800 found there to 1800.
      if (!follow(entry, base + entry.startLba, base)) return false;
    }
    return true;
  }

  IplSegment& segment_;
  std::uint8_t drive_;
  std::size_t room_;
  std::vector<std::uint32_t> path_;  // the LBAs of the tables the walk stands in
  UnfollowedChains chains_;
};

}  // namespace

UnfollowedChains walkUnfollowedChains(IplSegment& segment, const SectorRecordBytes& mbr,
                                      std::size_t room) {
  return ChainWalk(segment, recordDrive(mbr), room).walk(mbr);
}

}  // namespace kavrex::tool

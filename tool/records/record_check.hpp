#pragma once
// The check every record of a backup file passes before it is shown or
// restored. A record names its sector three ways (kind, C/H/S, LBA), and
// the restore asks by one of them, chooses by another and writes to the
// third; only a record whose three agree can be restored as it was asked.
// A record passes when:
//   - its kind is one a backup holds (03h, 05h, 40h, 60h);
//   - its LBA and its C/H/S agree: on cylinder 0 head 0 they name the same
//     sector; beyond, where the C/H/S may follow another geometry than the
//     file's (the tables' own, or the 1023-cylinder marker), the LBA lies
//     beyond the first track of the file's geometry (header bytes 10-13) as
//     well;
//   - its kind is the kind of the class its address gives it by the
//     record-class rule (record_class.hpp), save that an extended table may
//     lie anywhere but at 0/0/1.

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/sector_record.hpp"
#include "tool/disk/reported_geometry.hpp"

namespace kavrex::tool {

// What is wrong with a record ("the MBR", "not the LBA of 0/0/2 (1)"), or
// nullopt when it passes.
std::optional<std::string> recordFault(std::span<const std::uint8_t> record,
                                       const ReportedGeometry& fileGeometry);

struct FaultyRecord {
  int number = 0;  // from 1, in file order
  std::string line;  // "record 3: kind 05h at 0/0/1 (LBA 0), the MBR"
};

// Every record that fails, in file order.
std::vector<FaultyRecord> faultyRecords(std::span<const SectorRecordBytes> records,
                                        const ReportedGeometry& fileGeometry);

// One " E:<line> \n" each; true when there was any.
bool printFaultyRecords(std::FILE* out, std::span<const FaultyRecord> faults);

}  // namespace kavrex::tool

#pragma once
// The record-class rule: which of four classes a sector record belongs to by
// where it lies and what it holds, and the kind each class is written with.
// The bu= copy gives every record it saves its kind by this rule; tohdd
// offers a backup's records one class at a time by it.
//
//   03h the MBR:              0/0/1
//   40h the extraMBR area:    the rest of cylinder 0 head 0
//   05h an extension table:   head 0 sector 1 of another cylinder, ending
//                             in 55h AAh
//   60h anything else

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavrex::tool {

enum class RecordClass { mbr, extensionTable, extraMbr, other };
inline constexpr std::size_t kRecordClassCount = 4;

// The class of a whole 528-byte record by its header's C/H/S and its data.
RecordClass recordClassAt(std::span<const std::uint8_t> record);

// The kind a record of this class carries.
std::uint8_t kindOfClass(RecordClass recordClass);

}  // namespace kavrex::tool

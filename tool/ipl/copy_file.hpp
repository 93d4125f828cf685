#pragma once
// The overwrite copy of an install or a restore (bu=): a backup file that
// receives, just before each write, the sector the write is about to
// replace, so that tohdd can put the disk back as it was.
//
// The file is new: an existing one is never overwritten, and it is created
// exclusively, so nothing can slip in between the test and the creation.
// Every record reaches stable storage before its call returns, so the disk
// sector it saves may be overwritten at once: a power failure in the middle
// of an install leaves a copy of every sector already written. A record
// that cannot be appended whole (a full file system) is cut off again, so
// the copy always ends with a whole record and tohdd takes it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/sector_record.hpp"
#include "tool/run/context.hpp"

namespace kavrex::tool {

// An open copy file; closed when it goes out of scope, also after failures.
class CopyFile {
 public:
  CopyFile(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  ~CopyFile();
  CopyFile(CopyFile&& other) noexcept;
  CopyFile& operator=(CopyFile&& other) noexcept;
  CopyFile(const CopyFile&) = delete;
  CopyFile& operator=(const CopyFile&) = delete;

  const std::string& name() const { return name_; }

  // Appends all of `bytes` and syncs them. On failure (errno says why) the
  // file is cut back to what it held before and synced.
  bool append(std::span<const std::uint8_t> bytes);

  // Closes the file and removes it from its folder.
  void remove();

 private:
  std::string name_;
  int fd_ = -1;
  std::uint64_t wholeBytes_ = 0;  // the header and the whole records appended
};

// Creates the copy file with its header: the signature and the geometry of
// the target drive (zeros when the geometry query fails, whose message
// getGeometry prints). Fails with " file '<name>' already exist or cannot
// access." when the name exists or cannot be tested, with " file '<name>'
// cannot open error <errno>. " and the C library's text on standard error
// when it cannot be created, and as CopySector does when the header cannot
// be written; the file is then removed, as nothing was written to the disk.
std::optional<CopyFile> OpenCopyFile(Context& ctx, const std::string& fileName, std::uint8_t drive);

// Copies one sector: reads the sector that `record`'s header names through
// the V2 block's readSectorEntry into the record ("read HDD#n. ", or
// "\n cannot read from HDD. \n" and false), gives it its kind by the
// record-class rule (records/record_class.hpp: every sector an install
// copies lies on cylinder 0 head 0, so its sector 1 gets 03h and the others
// 40h), appends the 528 bytes and syncs them ("write to backup. ", or
// "\n cannot write to backup file. " with the C library's text on standard
// error and false). The header names the sector exactly as the write that
// follows will.
bool CopySector(Context& ctx, CopyFile& copy, SectorRecordBytes& record);

// Ends the copy when its command is done. A copy of a run that wrote nothing
// to `drive` (its first copy or write failed, the disk could not be locked)
// saves nothing that needs undoing and would make the next run's bu= with the
// same name fail: it is removed, with " file '<name>' removed: nothing was
// written to HDD#n. ". With buonly the copy is what the run was for and
// stays.
void finishCopyFile(Context& ctx, std::optional<CopyFile>& copy, std::uint8_t drive);

}  // namespace kavrex::tool

#pragma once
// The overwrite copy of an install or a restore (bu=): a backup file that
// receives, just before each write, the sector the write is about to
// replace, so that tohdd can put the disk back as it was.
//
// The file is new: an existing one is never overwritten, and it is created
// exclusively, so nothing can slip in between the test and the creation.
// A pass copies every sector it will write first and puts the copy on
// stable storage once, before the first of them is overwritten: a power
// failure in the middle of an install leaves a copy of every sector it
// wrote. A record that cannot be appended whole (a full file system) is cut
// off again, so the copy always ends with a whole record and tohdd takes it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

  // Appends all of `bytes`, not yet synced. On failure (errno says why) the
  // file is cut back to what it held before.
  bool append(std::span<const std::uint8_t> bytes);
  // Puts the file and its name in the folder on stable storage; false (errno
  // says why) when the file's sync fails.
  bool sync();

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
// when it cannot be created, and with "\n cannot write to backup file. "
// and the C library's text when the header cannot be written; the file is
// then removed, as nothing was written to the disk.
std::optional<CopyFile> OpenCopyFile(Context& ctx, const std::string& fileName, std::uint8_t drive);

// One sector's copy as it went: its old content read, then appended.
struct SectorCopy {
  bool read = false;
  int writeError = 0;  // errno of a failed append (or of the sync); 0 once it is in the file
  bool ok() const { return read && writeError == 0; }
};

// Copies the sectors in order, each read through the V2 block's
// readSectorEntry by its record's header (named exactly as the write that
// follows names it), given its kind by the record-class rule
// (records/record_class.hpp: every sector an install copies lies on
// cylinder 0 head 0, so its sector 1 gets 03h and the others 40h) and
// appended; then the file and its folder are synced, once. A failed sync counts as the
// first copy's failure, so that no sector is overwritten. Prints nothing:
// printSectorCopy says each outcome on the sector's line.
std::vector<SectorCopy> CopySectors(Context& ctx, CopyFile& copy, std::span<const SectorRecordBytes> records);

// Whether every sector made it into the copy (true for none).
bool allCopied(std::span<const SectorCopy> copies);

// The copy's part of a sector's line: "read HDD#n. write to backup. ", or
// "read HDD#n. \n cannot read from HDD. \n", or "read HDD#n. write to
// backup. \n cannot write to backup file. " with the C library's text on
// standard error.
void printSectorCopy(Context& ctx, std::uint8_t drive, const SectorCopy& copy);

// Ends the copy when its command is done. A copy of a run that wrote nothing
// to `drive` (a copy or the first write failed) saves nothing that needs
// undoing and would make the next run's bu= with the same name fail: it is
// removed, with " file '<name>' removed: nothing was written to HDD#n. ".
// With buonly the copy is what the run was for and stays.
void finishCopyFile(Context& ctx, std::optional<CopyFile>& copy, std::uint8_t drive);

}  // namespace kavrex::tool

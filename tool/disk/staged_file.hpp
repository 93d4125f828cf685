#pragma once
// A file's new content, written beside it and put in its place only once it
// is whole: until commit() succeeds the name keeps what it held before, so a
// backup that fails half-way never costs the user the backup they had.
//
// The new content goes to "<name>.partial-<pid>" in the same folder (a
// rename within one file system is atomic), created exclusively. commit()
// syncs it, renames it over the name and syncs the folder, so that after a
// power failure the name holds either the old file or the whole new one.
// Replacing a file keeps its permission bits and, where the process may,
// its owner. A name that is a symbolic link has the file it points to
// replaced, as writing through the link would.
//
// The name is looked at when the stage is made and again just before the
// rename: one that is then no regular file or new name (a device, a FIFO,
// a socket, a folder, a link to nothing: another program may have put it
// there since the driver's look) is refused in the driver's words
// (backup_target.hpp) and never opened or written into; its name is not
// replaced either, unless the swap falls between the last look and the
// rename itself.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kavrex::tool {

class StagedFile {
 public:
  // Creates the stage. isOpen() is false when that failed; error() says why
  // (EACCES too for an existing file this process may not write).
  explicit StagedFile(const std::string& path);
  ~StagedFile();  // a stage never committed is removed
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // The C library's error number of the first failure, 0 while none.
  int error() const { return error_; }
  // Why the name can take no file ("is a FIFO"), when that was the failure.
  const std::optional<std::string>& refusal() const { return refusal_; }

  // Appends all of `bytes`; false on a short write, and every later call
  // fails too.
  bool write(std::span<const std::uint8_t> bytes);

  // Puts the content in place of the name. False with error() set when
  // anything before failed or the sync, close or rename does; the name then
  // keeps its old content.
  bool commit();

 private:
  bool fail(int errorNumber);
  bool refusedAsTarget();
  void discard();

  std::string name_;    // as given
  std::string target_;  // the name, links resolved
  std::string stage_;
  std::optional<std::string> refusal_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

}  // namespace kavrex::tool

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
// A name that exists and is no regular file (a device, a pipe) cannot be
// replaced; it is opened and written in place, as before.

#include <cstdint>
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

  // Appends all of `bytes`; false on a short write, and every later call
  // fails too.
  bool write(std::span<const std::uint8_t> bytes);

  // Puts the content in place of the name. False with error() set when
  // anything before failed or the sync, close or rename does; the name then
  // keeps its old content.
  bool commit();

 private:
  bool fail(int errorNumber);
  void discard();

  std::string target_;  // the name, links resolved
  std::string stage_;   // empty: writing the target in place
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

}  // namespace kavrex::tool

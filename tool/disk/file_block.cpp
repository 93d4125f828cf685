/*
 * Copies a block between the start of the shared sector buffer and a host file, checking the
 * length against the buffer before any file operation. A load reads from a stream its caller
 * opened and leaves it open. A save goes through a staged file, so the name changes only at the
 * commit. Failures are printed here, and callers get just success or failed.
 */
#include "tool/disk/file_block.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "tool/disk/backup_target.hpp"
#include "tool/disk/staged_file.hpp"
#include "tool/disk/stdio_file.hpp"

namespace kavrex::tool {
namespace {

// The message on standard output, then the C library's text for the error
// number on standard error.
Result reportFailure(DiskAccess& access, const char* format, const std::string& fileName,
                     int errorNumber) {
  printFileError(access.console.out, access.console.err, format, fileName, errorNumber);
  return Result::failed();
}

constexpr const char* kReadError = " file '%s' read error %d. ";
constexpr const char* kWriteError = " file '%s' write error %d. ";

}  // namespace

Result loadFileBlock(DiskAccess& access, StdioFile& file, const std::string& fileName,
                     std::size_t lengthBytes) {
  if (lengthBytes > access.buffer.bytes.size()) {
    return reportFailure(access, kReadError, fileName, EINVAL);
  }
  if (!file.isOpen()) {
    printOpenFailure(access.console.out, access.console.err, kReadError, fileName, file.openFailure());
    return Result::failed();
  }
  // A short file sets no error number; it is cleared first so that none
  // left over from an earlier call is shown.
  errno = 0;
  // With an element size of 1 the result is a byte count: a 300-byte file read for 512 gives 300
  // and fails the comparison below.
  const std::size_t readBytes = std::fread(access.buffer.bytes.data(), 1, lengthBytes, file.get());
  const int readErrno = errno;
  if (readBytes != lengthBytes) return reportFailure(access, kReadError, fileName, readErrno);
  return Result::success();
}

Result saveFileBlock(DiskAccess& access, const std::string& fileName, std::size_t lengthBytes) {
  // This must precede first() below, which requires the length to lie within the buffer.
  if (lengthBytes > access.buffer.bytes.size()) {
    return reportFailure(access, kWriteError, fileName, EINVAL);
  }
  StagedFile file(fileName);
  // The chain stops at the first step that fails, so an incomplete stage is not committed; its
  // destructor then removes it.
  const bool saved = file.isOpen() &&
                     file.write(std::span(access.buffer.bytes).first(lengthBytes)) && file.commit();
  if (!saved) {
    printSaveFailure(access.console, kWriteError, fileName, file.refusal(), file.error());
    return Result::failed();
  }
  std::fprintf(access.console.out, " file '%s' write Ok. \n", fileName.c_str());
  return Result::success();
}

void printSaveFailure(const Console& console, const char* format, const std::string& fileName,
                      const std::optional<std::string>& refusal, int errorNumber) {
  // Tested first because a refused name also carries an error number (EEXIST), which would
  // otherwise be printed as a plain write error.
  if (refusal) {
    std::fflush(console.out);
    printBackupTargetRefusal(console.err, fileName, *refusal);
    return;
  }
  printFileError(console.out, console.err, format, fileName, errorNumber);
}

}  // namespace kavrex::tool

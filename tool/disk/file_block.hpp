#pragma once
// Whole blocks moved between a host file and the start of the sector buffer:
// an MBR image, a saved sector. A load reads the file it is given, opened by
// the caller (for the file argument, the file check's open file:
// argument_file.hpp); a save creates, writes and closes its own.
//
// Both print their failure on the console's standard output as
// " file '<name>' read error <errno>. " (or write error) and then the C
// library's text for that error number on standard error; a save to a name
// that can take no file says so as the driver does instead.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tool/disk/stdio_file.hpp"
#include "tool/run/context.hpp"
#include "tool/run/result.hpp"

namespace kavrex::tool {

// Reads `lengthBytes` from `file`, positioned at its start, into
// access.buffer; `fileName` names it in the messages. Returns success, or 1
// (failed) when the file is not open or holds fewer bytes (a short file
// shows error number 0: the C library reports no error for it). A length
// beyond the sector buffer fails with EINVAL before the file is looked at.
Result loadFileBlock(DiskAccess& access, StdioFile& file, const std::string& fileName,
                     std::size_t lengthBytes);

// Writes the first `lengthBytes` of access.buffer as the file's whole content.
// An existing file is replaced only once the block is written and synced
// (StagedFile), so a failed save leaves it as it was. Returns success after
// " file '<name>' write Ok. ", or 1 when the creation, the write or the
// replacement fails. A length beyond the sector buffer fails with EINVAL
// before the file is touched.
Result saveFileBlock(DiskAccess& access, const std::string& fileName, std::size_t lengthBytes);

// How a failed save is said: a name that can take no file (StagedFile's
// refusal) by the driver's one line on standard error, any other failure
// by `format` with the error number (printFileError).
void printSaveFailure(const Console& console, const char* format, const std::string& fileName,
                      const std::optional<std::string>& refusal, int errorNumber);

}  // namespace kavrex::tool

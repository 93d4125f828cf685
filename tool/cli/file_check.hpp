#pragma once
// The file check: before a command whose row checks its file (view, dump,
// tohdd) runs on a file argument, the file's kind is found from its length
// and header. A 512-byte file is an MBR
// image (shown and restored as V1), a backup file a record list (V2); the
// kind, not the "V1" or "V2" word, decides. A backup file whose last record
// is torn passes only for tohdd, which restores the whole records. tofile creates its file and is
// not checked.

#include <cstdio>
#include <memory>
#include <string>

#include "tool/disk/stdio_file.hpp"
#include "tool/run/result.hpp"
#include "tool/run/run_settings.hpp"

namespace kavrex::tool {

enum class FileKind { cannotOpen, mbrImage, backupFile, tornBackupFile, neither };

struct FileExamination {
  FileKind kind = FileKind::neither;
  OpenFailure openFailure;  // why it did not open (cannotOpen only)
  std::shared_ptr<StdioFile> file;  // still open, for the command to read
};

// Opens and measures the file, and keeps it open. Says nothing.
FileExamination examineFile(const std::string& fileName);

// Does the file check apply to these settings?
bool fileCheckApplies(const RunSettings& settings);

// Runs the check when it applies: sets iplType by the file's kind, or prints
// why the file cannot be used (to out, the C library's text to err; a file
// of a kind that holds no data, such as a FIFO, as one line on err) and
// fails: the run ends with exit code 1. Success: the command may run.
Result checkFileArgument(RunSettings& settings, std::FILE* out, std::FILE* err);

}  // namespace kavrex::tool

#pragma once
// Where a backup may go: a regular file, or a name that does not exist yet.
// A device, a FIFO, a socket or a directory is refused before anything is
// asked (writing a backup "to" a disk would overwrite the disk's own
// tables; a FIFO would hold the run in open() for ever). A symbolic link
// counts as the file it names; one that leads nowhere, or round in a loop,
// is refused rather than replaced by a plain file.

#include <optional>
#include <string>

namespace kavrex::tool {

// Why `path` cannot take a backup ("is a block device"), or nullopt when it
// can.
std::optional<std::string> backupTargetRefusal(const std::string& path);

// The one line of a refusal on standard error:
// "kavrex: PATH: is a block device; a backup goes to a regular file".
void printBackupTargetRefusal(std::FILE* err, const std::string& path, const std::string& why);

}  // namespace kavrex::tool

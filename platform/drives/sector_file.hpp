#pragma once
// A host path opened as a disk: only a regular file (an image) or a block
// device holds sectors. Anything else is refused before it is opened, and
// the open itself never waits, so that a FIFO, a terminal or a socket, even
// one swapped in at the last moment, can never hang the tool.
//
// Writers also need to know that a path still leads to the file they read
// (its identity), and to keep other programs off it while they write (an
// exclusive advisory lock, as the util-linux tools and emulators take on a
// disk).

#include <sys/types.h>

#include <optional>
#include <string>

namespace kavrex::platform {

// What names one file on the host, whichever path leads to it.
struct FileIdentity {
  dev_t device = 0;  // the file system holding it
  ino_t inode = 0;
  dev_t rdev = 0;    // the device a block device node stands for
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class HostAccess { read, readWrite };

// An open host file, or why there is none. The caller owns fd.
struct SectorFile {
  int fd = -1;
  int error = 0;                    // errno of a failed stat or open, or that a refusal stands for
  const char* refusedKind = nullptr;  // "a FIFO", "a directory" ...: holds no sectors
  FileIdentity identity;
  bool blockDevice = false;
  bool opened() const { return fd >= 0; }
};

// Opens a regular file or a block device without blocking (and without
// making a terminal the controlling one). Refuses every other kind of file.
SectorFile openSectorFile(const std::string& path, HostAccess access);

// What the path leads to now, looked at without opening it: one stat, for
// a writer that holds the file open and only needs to know that the path
// still names it. nullopt when nothing can be looked at there.
std::optional<FileIdentity> identityAtPath(const std::string& path);

// Why the file did not open, to follow its path in a message: the system's
// text, or "is a FIFO, not a regular file or block device".
std::string refusalReason(const SectorFile& file);

enum class LockResult { locked, heldElsewhere, failed };

// Takes the exclusive advisory locks on the open file (which must be open
// for writing): flock, and a write lock of the whole file on its open file
// description (F_OFD_SETLK), so that a holder of either kind is kept off,
// QEMU with its image locks and lockf users among them. A lock another open
// file holds is waited for a moment only (udev holds one briefly while it
// probes a disk), then reported as held elsewhere. failed leaves errno.
LockResult lockExclusive(int fd);

}  // namespace kavrex::platform

/*
 * Judges by file type whether a path may receive a backup, giving a reason to refuse or no value.
 * The path itself is examined first, and a symbolic link is then judged by its target. No value is
 * not a promise that the open will succeed.
 */
#include "tool/disk/backup_target.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace kavrex::tool {
namespace {

std::optional<std::string> kindRefusal(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISBLK(mode)) return "is a block device";
  if (S_ISCHR(mode)) return "is a character device";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISDIR(mode)) return "is a directory";
  return "is a special file";
}

}  // namespace

std::optional<std::string> backupTargetRefusal(const std::string& path) {
  struct stat link {};
  // lstat does not follow links, so a link to nothing is not taken for a new name.
  if (::lstat(path.c_str(), &link) != 0) return std::nullopt;  // a new name (or one the open will report)
  if (!S_ISLNK(link.st_mode)) return kindRefusal(link.st_mode);
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0) return kindRefusal(named.st_mode);
  if (errno == ELOOP) return "is a symbolic link that loops";
  if (errno == ENOENT) return "is a symbolic link to nothing";
  return std::nullopt;  // the open says why
}

void printBackupTargetRefusal(std::FILE* err, const std::string& path, const std::string& why) {
  std::fprintf(err, "kavrex: %s: %s; a backup goes to a regular file\n", path.c_str(), why.c_str());
}

}  // namespace kavrex::tool

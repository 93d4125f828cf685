#include "tool/disk/staged_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "tool/disk/backup_target.hpp"
#include "tool/disk/stdio_file.hpp"
#include "tool/disk/whole_write.hpp"

namespace kavrex::tool {

namespace {

namespace fs = std::filesystem;

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as any created file
constexpr int kStageNameTries = 100;

// The file a name stands for: a link's target, so the link stays a link.
std::string resolvedTarget(const std::string& path) {
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
  const fs::path target = fs::weakly_canonical(path, error);
  return error ? path : target.string();
}

// The replacement looks like the file it replaces. Only a privileged process
// may give a file away; otherwise the new file stays the caller's.
void keepOwnerAndMode(int fd, const struct stat& old) {
  [[maybe_unused]] const int owner = ::fchown(fd, old.st_uid, old.st_gid);
  [[maybe_unused]] const int mode = ::fchmod(fd, old.st_mode & 07777);
}

}  // namespace

StagedFile::StagedFile(const std::string& path) : name_(path), target_(resolvedTarget(path)) {
  if (refusedAsTarget()) return;
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  // Truncating a file we may not write would fail; replacing it must too.
  if (exists && ::access(target_.c_str(), W_OK) != 0) {
    error_ = errno;
    return;
  }
  for (int attempt = 0; attempt < kStageNameTries && fd_ < 0; ++attempt) {
    stage_ = target_ + ".partial-" + std::to_string(::getpid()) +
             (attempt == 0 ? "" : "-" + std::to_string(attempt));
    fd_ = ::open(stage_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error_ = errno;
    stage_.clear();
    return;
  }
  if (exists) keepOwnerAndMode(fd_, existing);
}

StagedFile::~StagedFile() {
  if (!committed_) discard();
}

// The name as the driver looked at it before the questions, looked at again
// now: a device, a FIFO, a socket, a folder or a link to nothing put in its
// place since is refused in the driver's words.
bool StagedFile::refusedAsTarget() {
  std::optional<std::string> why = backupTargetRefusal(name_);
  if (!why && target_ != name_) why = backupTargetRefusal(target_);
  if (!why) return false;
  refusal_ = std::move(why);
  fail(EEXIST);
  return true;
}

bool StagedFile::fail(int errorNumber) {
  if (error_ == 0) error_ = errorNumber != 0 ? errorNumber : EIO;
  return false;
}

void StagedFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!stage_.empty()) ::unlink(stage_.c_str());
  stage_.clear();
}

bool StagedFile::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || error_ != 0) return fail(EBADF);
  return writeWhole(fd_, bytes) || fail(errno);
}

bool StagedFile::commit() {
  if (fd_ < 0 || error_ != 0) return fail(EBADF);
  if (::fsync(fd_) != 0) return fail(errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return fail(errno);
  if (refusedAsTarget()) return false;
  if (std::rename(stage_.c_str(), target_.c_str()) != 0) return fail(errno);
  stage_.clear();
  committed_ = true;
  syncFolderOf(target_);
  return true;
}

}  // namespace kavrex::tool

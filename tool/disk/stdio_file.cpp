/*
 * Opens host files as C streams along two paths, picked by the mode's first letter: reading wraps
 * a descriptor from openSectorFile, while other modes go straight to fopen. Either path leaves its
 * reason in openFailure_ before it gives up, and printOpenFailure later turns that value into
 * text.
 */
#include "tool/disk/stdio_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/drives/sector_file.hpp"

namespace kavrex::tool {

StdioFile::StdioFile(const std::string& path, const char* mode) {
  errno = 0;
  if (mode[0] != 'r') {
    file_.reset(std::fopen(path.c_str(), mode));
    if (file_ == nullptr) openFailure_.errorNumber = errno;
    return;
  }
  const platform::SectorFile opened = platform::openSectorFile(path, platform::HostAccess::read);
  if (!opened.opened()) {
    if (opened.refusedKind != nullptr) openFailure_.refusal = platform::refusalReason(opened);
    openFailure_.errorNumber = opened.error;
    return;
  }
  file_.reset(::fdopen(opened.fd, mode));
  if (file_ == nullptr) {
    // Taken before the close, which may set errno itself. A failed fdopen does not take the
    // descriptor over, so it must be closed here.
    openFailure_.errorNumber = errno;
    ::close(opened.fd);
    return;
  }
  errno = 0;
}

bool StdioFile::close() {
  if (file_ == nullptr) return false;
  // release() empties file_ first, so the destructor cannot close the stream again, even when
  // fclose fails.
  return std::fclose(file_.release()) == 0;
}

void syncFolderOf(const std::string& fileName) {
  std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  // A bare name such as "a.bin" has an empty parent path, which open would reject.
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void printFileError(std::FILE* out, std::FILE* err, const char* format, const std::string& fileName,
                    int errorNumber) {
  std::fprintf(out, format, fileName.c_str(), errorNumber);
  std::fflush(out);
  std::fprintf(err, "%s\n", std::strerror(errorNumber));
}

void printOpenFailure(std::FILE* out, std::FILE* err, const char* format,
                      const std::string& fileName, const OpenFailure& failure) {
  if (failure.refusal.empty()) {
    printFileError(out, err, format, fileName, failure.errorNumber);
    return;
  }
  // The system's line with the errno the refusal stands for, and the
  // refusal itself in place of the errno's text.
  std::fprintf(out, format, fileName.c_str(), failure.errorNumber);
  std::fflush(out);
  std::fprintf(err, "kavrex: %s: %s\n", fileName.c_str(), failure.refusal.c_str());
}

}  // namespace kavrex::tool

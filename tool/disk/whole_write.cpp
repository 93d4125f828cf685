/*
 * Hands the buffer to write piece by piece, moving on by what each call took; an empty buffer
 * succeeds without a call.
 */
#include "tool/disk/whole_write.hpp"

#include <unistd.h>

#include <cerrno>

namespace kavrex::tool {

bool writeWhole(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace kavrex::tool

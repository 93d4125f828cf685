#pragma once
// A file-size limit (RLIMIT_FSIZE) for this process while the object lives:
// a write past it fails with EFBIG, as a full disk fails with ENOSPC, on a
// regular file in a temporary folder. SIGXFSZ is ignored meanwhile, so the
// write reports the failure instead of ending the test.

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <stdexcept>

namespace kavrex::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) throw std::runtime_error("getrlimit");
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

}  // namespace kavrex::test

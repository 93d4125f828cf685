#pragma once
// The Debian kernel for the tests that start a real operating system: the
// vmlinuz of the linux-image package, fetched with apt-get download and
// taken out with dpkg-deb by fetch_debian_kernel.sh, once for all tests of
// a build (kept in the build folder).

#include <filesystem>
#include <optional>
#include <string>

namespace kavrex::test {

struct KernelFetch {
  std::optional<std::filesystem::path> vmlinuz;  // absent: it cannot be fetched here
  std::string why;                               // then: what the fetch said
};

// Throws when the fetch fails for another reason than a package that
// cannot be had (a broken package, a full disk).
KernelFetch debianKernel();

}  // namespace kavrex::test

/*
 * Runs the fetch script through bash and turns its exit code into a kernel path, a reason for
 * having none, or an exception.
 */
#include "tests/support/debian_kernel.hpp"

#include <stdexcept>

#include "tests/support/host_tool.hpp"

namespace kavrex::test {
namespace {

// The script's exit code for "the package cannot be fetched here".
constexpr int kCannotFetch = 3;

}  // namespace

KernelFetch debianKernel() {
  const std::filesystem::path folder = std::filesystem::path(KAVREX_BUILD_DIR) / "debian-kernel";
  const std::filesystem::path script = std::filesystem::path(KAVREX_SOURCE_DIR) / "tests/support/fetch_debian_kernel.sh";
  const ToolRun run = runTool("bash", folder, {script.string(), folder.string()}, {});
  // This code is an answer, not an error, so it is tested before the general failure check below.
  if (run.exitCode == kCannotFetch) return {std::nullopt, run.output};
  if (run.exitCode != 0) throw std::runtime_error("fetch_debian_kernel.sh failed: " + run.output);
  return {folder / "vmlinuz", {}};
}

}  // namespace kavrex::test

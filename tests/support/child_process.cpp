/*
 * Starts a program with fork and exec, polls it and ends it, with small helpers for the PATH and
 * for reading files. The constructor prepares arguments, environment and descriptors in the
 * parent, so the child only puts them in place and execs. From then on pid_ holds the state:
 * running() and stop() set it to -1 once waitpid has reaped the child, and later calls then return
 * at once.
 */
#include "tests/support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kavrex::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollInterval{20};

int openOrThrow(const std::filesystem::path& path, int flags) {
  // O_CLOEXEC keeps this descriptor out of the started program; the copies dup2 makes lack the
  // flag and stay open.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string());
  return fd;
}

}  // namespace

bool programAvailable(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    if (::access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ChildProcess::ChildProcess(const ChildProgram& program) {
  if (program.args.empty()) throw std::invalid_argument("ChildProcess: no program");
  std::vector<char*> argv;
  for (const auto& arg : program.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.insert(environment.end(), program.environment.begin(), program.environment.end());
  std::vector<char*> envp;
  // Pointers are taken only once the list is complete, since growing it could move the strings.
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  // Everything the child needs is opened before fork: after it only
  // async-signal-safe calls are allowed.
  const int nullFd = openOrThrow("/dev/null", O_RDONLY);
  const int outFd = openOrThrow(program.outputFile, O_WRONLY | O_CREAT | O_TRUNC);
  const int errFd =
      program.errorFile.empty() ? outFd : openOrThrow(program.errorFile, O_WRONLY | O_CREAT | O_TRUNC);
  const char* dir = program.workingDir.empty() ? nullptr : program.workingDir.c_str();
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come; a changed parent id
    // reveals that.
    if (::getppid() != parent) ::_exit(127);
    if (dir != nullptr && ::chdir(dir) != 0) ::_exit(127);
    ::dup2(nullFd, STDIN_FILENO);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(nullFd);
  ::close(outFd);
  // Without an errorFile both names hold one descriptor, which must be closed once.
  if (errFd != outFd) ::close(errFd);
  // Checked after the closes, so a failed fork leaves no descriptors open.
  if (pid_ < 0) throw std::runtime_error("ChildProcess: fork failed");
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  // A pid of -1 must not reach kill, which would signal every process it may.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto until = Clock::now() + grace;
  while (Clock::now() < until) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  ::kill(pid_, SIGKILL);
  // SIGKILL cannot be caught, so this wait may block; it is repeated only when a signal interrupts
  // it.
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace kavrex::test

/*
 * Starts a host program with pipes on its standard streams, feeds it a text, gathers what it
 * prints and waits for its end. runTool carries the whole run: it spawns the file toolPath finds,
 * passes the input through writeWholeInput, reads until the output ends and only then reaps the
 * child. runToolOrThrow builds on it and turns an exit code other than 0 into an exception that
 * carries the output.
 */
#include "tests/support/host_tool.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace kavrex::test {
namespace {

[[noreturn]] void failWithErrno(const std::filesystem::path& subject, const std::string& what) {
  throw std::runtime_error(subject.string() + ": " + what + ": " + std::strerror(errno));
}

// The tool by name on the PATH, else in the system folders, where sfdisk
// and mkfs.fat live and which a user's PATH may leave out.
std::string toolPath(const std::string& program) {
  std::string dirs = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  dirs += ":/usr/sbin:/sbin";
  std::size_t begin = 0;
  // With "/bin:/usr/sbin:/sbin" the colons at 4 and 14 end the first two folders; the last ends at
  // the size, 20, so begin becomes 21 and the loop stops.
  while (begin <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
    // Skips empty entries, such as the one before the leading colon when PATH is unset.
    if (end > begin) {
      const std::string candidate = dirs.substr(begin, end - begin) + "/" + program;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    begin = end + 1;
  }
  return program;  // not found: the spawn reports it
}

}  // namespace

void writeWholeInput(int fd, std::string_view input) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  bool broken = false;
  std::size_t written = 0;
  while (written < input.size()) {
    const auto done = ::write(fd, input.data() + written, input.size() - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      broken = errno == EPIPE;
      break;
    }
    written += static_cast<std::size_t>(done);
  }
  // The write raised SIGPIPE for this thread, where it is still pending. It must be taken before
  // the old mask returns, or it would be delivered then. The zero timeout keeps this from waiting.
  if (broken) {
    const timespec now{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

ToolRun runTool(const std::string& program, const std::filesystem::path& subject,
                std::vector<std::string> args, std::string_view input) {
  int toChild[2];
  int fromChild[2];
  // Close-on-exec leaves the child only the copies dup2 makes. If it inherited the writing end of
  // its own input, it would never see that input end.
  if (::pipe2(toChild, O_CLOEXEC) != 0) failWithErrno(subject, program + ": cannot make a pipe");
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    failWithErrno(subject, program + ": cannot make a pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDERR_FILENO);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change from here until the spawn.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const std::string path = toolPath(program);
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (spawned != 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    // posix_spawn returns its error instead of setting errno, which failWithErrno reads.
    errno = spawned;
    failWithErrno(subject, "cannot start " + program);
  }
  writeWholeInput(toChild[1], input);
  ::close(toChild[1]);
  ToolRun run;
  std::array<char, 4096> chunk{};
  // The read returns 0 once no writer is left, which is why the parent's own copy of the writing
  // end is closed above.
  for (ssize_t got; (got = ::read(fromChild[0], chunk.data(), chunk.size())) > 0;) {
    run.output.append(chunk.data(), static_cast<std::size_t>(got));
  }
  ::close(fromChild[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A tool ended by a signal gives -1, so runToolOrThrow counts it as failed.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void runToolOrThrow(const std::string& program, const std::filesystem::path& subject,
                    std::vector<std::string> args, std::string_view input) {
  const auto run = runTool(program, subject, std::move(args), input);
  if (run.exitCode != 0) {
    throw std::runtime_error(subject.string() + ": " + program + " failed: " + run.output);
  }
}

}  // namespace kavrex::test

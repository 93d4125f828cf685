#include "tests/support/run_kavrex.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "tests/support/host_tool.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {

namespace {

[[noreturn]] void throwErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

Pipe makePipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) throwErrno("pipe2");
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Standard input from an unlinked temporary file: the child reads it at its
// own pace and sees its end, and no pipe can fill up or break.
Fd inputFile(const std::optional<std::string>& input) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) throwErrno("tmpfile");
  if (input && !input->empty() &&
      std::fwrite(input->data(), 1, input->size(), file) != input->size()) {
    std::fclose(file);
    throwErrno("writing the standard input");
  }
  std::fflush(file);
  int fd = ::fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
  std::fclose(file);
  if (fd < 0) throwErrno("fcntl");
  if (::lseek(fd, 0, SEEK_SET) != 0) throwErrno("lseek");
  return Fd(fd);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(int inFd, int outFd, int errFd, const char* workingDir,
                            const std::vector<char*>& argv) {
  if (::dup2(inFd, STDIN_FILENO) < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 ||
      ::dup2(errFd, STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  if (workingDir != nullptr && ::chdir(workingDir) != 0) ::_exit(126);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The input held back until the prompt shows, then the action and the
// input at once.
struct HeldInput {
  const PromptAction* atPrompt = nullptr;
  std::string input;
  Fd write;

  void giveIfPrompted(const std::string& out) {
    if (write.get() < 0 || out.find(atPrompt->text) == std::string::npos) return;
    atPrompt->action();
    writeWholeInput(write.get(), input);
    write.reset();
  }
};

// Reads both streams until the child closes them or the deadline passes.
// Returns false on timeout.
bool collectOutput(Fd& outRead, Fd& errRead, KavrexResult& result,
                   std::chrono::steady_clock::time_point deadline, HeldInput& held) {
  std::array<char, 4096> chunk{};
  while (outRead.get() >= 0 || errRead.get() >= 0) {
    std::array<pollfd, 2> fds{pollfd{outRead.get(), POLLIN, 0}, pollfd{errRead.get(), POLLIN, 0}};
    int left = millisecondsLeft(deadline);
    if (left == 0) return false;
    int ready = ::poll(fds.data(), fds.size(), left);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throwErrno("poll");
    }
    if (ready == 0) return false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      Fd& stream = i == 0 ? outRead : errRead;
      std::string& text = i == 0 ? result.out : result.err;
      ssize_t got = ::read(stream.get(), chunk.data(), chunk.size());
      if (got > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(got));
        if (i == 0) held.giveIfPrompted(result.out);
      } else if (got == 0 || errno != EINTR) {
        stream.reset();
      }
    }
  }
  return true;
}

void recordStatus(int status, KavrexResult& result) {
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

void reapChild(pid_t pid, KavrexResult& result) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throwErrno("waitpid");
  }
  recordStatus(status, result);
}

// The child may close its streams and still run: it gets until the deadline
// to exit, then it is killed.
void waitForChild(pid_t pid, KavrexResult& result,
                  std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      recordStatus(status, result);
      return;
    }
    if (done < 0 && errno != EINTR) throwErrno("waitpid");
    if (millisecondsLeft(deadline) == 0) break;
    ::usleep(2000);
  }
  result.timedOut = true;
  ::kill(pid, SIGKILL);
  reapChild(pid, result);
}

bool namesOption(const std::vector<std::string>& args, const std::string& option) {
  for (const std::string& word : args) {
    if (word == "--") return false;  // the platform options end here
    if (word == option || word.starts_with(option + "=")) return true;
  }
  return false;
}

// Without --hdd the program maps the host's whole disks, found under the
// sysfs root: a run that names neither gets an empty one, so no test can
// reach a real disk. A test of host-disk discovery gives its own tree.
std::vector<std::string> guardedArgs(const std::vector<std::string>& args) {
  if (namesOption(args, "--sysfs-root") || namesOption(args, "--hdd")) return args;
  static const TempDir emptySysfs;
  std::vector<std::string> guarded{"--sysfs-root", emptySysfs.path().string()};
  guarded.insert(guarded.end(), args.begin(), args.end());
  return guarded;
}

}  // namespace

std::filesystem::path kavrexBinary() { return KAVREX_BINARY; }

KavrexResult runKavrexWith(const KavrexRun& run) {
  std::string binary = kavrexBinary().string();
  std::vector<std::string> words = run.launcher;
  words.push_back(binary);
  const std::vector<std::string> args = guardedArgs(run.args);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string workingDir = run.workingDir.string();

  HeldInput held;
  Fd in;
  if (run.atPrompt) {
    Pipe input = makePipe();
    in = std::move(input.read);
    held = HeldInput{&*run.atPrompt, run.input.value_or(""), std::move(input.write)};
    writeWholeInput(held.write.get(), run.atPrompt->answersBefore);
  } else {
    in = inputFile(run.input);
  }
  Pipe out = makePipe();
  if (run.output == OutputSink::closedPipe) out.read.reset();
  if (run.output == OutputSink::deviceFull) {
    out.read.reset();
    out.write = Fd(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (out.write.get() < 0) throwErrno("/dev/full");
  }
  Pipe err = makePipe();
  auto deadline = std::chrono::steady_clock::now() + run.timeout;

  pid_t pid = ::fork();
  if (pid < 0) throwErrno("fork");
  if (pid == 0) {
    execChild(in.get(), out.write.get(), err.write.get(),
              workingDir.empty() ? nullptr : workingDir.c_str(), argv);
  }
  in.reset();
  out.write.reset();
  err.write.reset();

  KavrexResult result;
  bool finished = false;
  try {
    finished = collectOutput(out.read, err.read, result, deadline, held);
  } catch (...) {
    ::kill(pid, SIGKILL);
    reapChild(pid, result);
    throw;
  }
  if (!finished) {
    result.timedOut = true;
    ::kill(pid, SIGKILL);
    reapChild(pid, result);
  } else {
    waitForChild(pid, result, deadline);
  }
  return result;
}

KavrexResult runKavrex(std::vector<std::string> args, std::optional<std::string> input) {
  KavrexRun run;
  run.args = std::move(args);
  run.input = std::move(input);
  return runKavrexWith(run);
}

}  // namespace kavrex::test

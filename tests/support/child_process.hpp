#pragma once
// A long-running program for a test (an emulator): started without a shell,
// its standard input from /dev/null and its standard output and error into
// files. It dies with the test process, even one that is killed outright;
// the object stops it (SIGTERM, then SIGKILL after a grace) and reaps it.

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kavrex::test {

struct ChildProgram {
  std::vector<std::string> args;         // the program's name (looked up on the PATH) first
  std::vector<std::string> environment;  // NAME=value added to the test's own
  std::filesystem::path workingDir;      // empty: the test's own
  std::filesystem::path outputFile;      // standard output
  std::filesystem::path errorFile;       // standard error; empty: the output file
};

class ChildProcess {
 public:
  explicit ChildProcess(const ChildProgram& program);  // throws when it cannot start
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running();  // has not exited (reaps it when it has)
  // Ends it: SIGTERM, SIGKILL once `grace` has passed, then reaps it.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));
  pid_t processId() const { return pid_; }  // -1 once reaped

 private:
  pid_t pid_ = -1;
};

// Whether a program of that name is on the PATH.
bool programAvailable(const std::string& name);

// A file's whole content; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

}  // namespace kavrex::test

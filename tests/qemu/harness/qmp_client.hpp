#pragma once
// A QEMU Machine Protocol client over a unix socket: one command at a time,
// each answered within a timeout. Events QEMU sends between answers are
// skipped; nothing here needs them.

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kavrex::qemu {

class QmpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class QmpClient {
 public:
  // Connects (retrying while QEMU creates the socket) and leaves the
  // greeting's negotiation mode with qmp_capabilities.
  QmpClient(const std::filesystem::path& socketPath, std::chrono::milliseconds timeout);
  ~QmpClient();
  QmpClient(const QmpClient&) = delete;
  QmpClient& operator=(const QmpClient&) = delete;

  // Runs one command; `arguments` is a JSON object text or empty. Returns
  // the answer line; throws QmpError on an error answer or a timeout.
  std::string execute(std::string_view command, std::string_view arguments,
                      std::chrono::milliseconds timeout);

 private:
  std::string readLine(std::chrono::steady_clock::time_point until);

  int fd_ = -1;
  std::string pending_;  // bytes received after the last full line
};

// A JSON string literal of `text`, quotes included.
std::string jsonString(std::string_view text);

}  // namespace kavrex::qemu

/*
 * Sends a QMP command as one line of JSON text and reads the reply from a byte stream that is cut
 * into lines. The constructor connects, reads the greeting and negotiates through execute, which
 * must succeed before other commands are accepted. Received bytes collect in pending_, shared by
 * successive readLine calls, so a line may arrive in pieces or together with others. Failures
 * surface as QmpError.
 */
#include "tests/qemu/harness/qmp_client.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace kavrex::qemu {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kConnectRetry{10};

// Returns -1 when connect fails, so the caller can retry; a path that is too long or a failed
// socket call throws, since waiting would not help.
int connectOnce(const std::filesystem::path& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socketPath.string();
  // The >= keeps room for the terminating NUL that the memcpy below copies too.
  if (path.size() >= sizeof(address.sun_path)) throw QmpError("QMP socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw QmpError(std::string("cannot create a socket: ") + std::strerror(errno));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
  ::close(fd);
  return -1;
}

// Clamped at 0 because poll takes a negative timeout as "wait forever"; 0 makes it check once and
// return.
int remainingMs(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Answers start with their kind; QEMU writes the key first.
bool isAnswer(const std::string& line) {
  return line.starts_with("{\"return\"") || line.starts_with("{\"error\"");
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // The cast matters where char is signed: a UTF-8 byte such as C3h would be negative, pass
      // the < 0x20 test and be escaped wrongly.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      std::array<char, 8> escaped{};
      std::snprintf(escaped.data(), escaped.size(), "\\u%04x", static_cast<unsigned>(c));
      out += escaped.data();
    } else {
      out += c;
    }
  }
  return out + "\"";
}

QmpClient::QmpClient(const std::filesystem::path& socketPath, std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  while ((fd_ = connectOnce(socketPath)) < 0) {
    if (Clock::now() >= until) throw QmpError("QEMU's QMP socket did not open: " + socketPath.string());
    std::this_thread::sleep_for(kConnectRetry);
  }
  // The greeting shares the deadline of the connection attempts, while the command below gets the
  // full timeout again.
  const std::string greeting = readLine(until);
  if (!greeting.starts_with("{\"QMP\"")) throw QmpError("unexpected QMP greeting: " + greeting);
  execute("qmp_capabilities", "", timeout);
}

QmpClient::~QmpClient() {
  if (fd_ >= 0) ::close(fd_);
}

std::string QmpClient::execute(std::string_view command, std::string_view arguments,
                               std::chrono::milliseconds timeout) {
  std::string request = "{\"execute\":" + jsonString(command);
  if (!arguments.empty()) request += ",\"arguments\":" + std::string(arguments);
  request += "}\n";
  const auto until = Clock::now() + timeout;
  std::size_t sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test process. A short send continues from `sent`.
    const auto done = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) throw QmpError("QMP connection lost while sending " + std::string(command));
    sent += static_cast<std::size_t>(done);
  }
  for (;;) {
    std::string line = readLine(until);
    if (!isAnswer(line)) continue;  // an event
    if (line.starts_with("{\"error\"")) throw QmpError(std::string(command) + " failed: " + line);
    return line;
  }
}

std::string QmpClient::readLine(Clock::time_point until) {
  for (;;) {
    // Buffered lines go first: when one recv brought an event and the answer, polling again could
    // time out with the answer already here.
    const auto end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, remainingMs(until));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) throw QmpError("no QMP answer in time");
    std::array<char, 4096> chunk{};
    const auto got = ::recv(fd_, chunk.data(), chunk.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw QmpError("QMP connection closed by QEMU");
    pending_.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace kavrex::qemu

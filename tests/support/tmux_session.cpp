/*
 * Runs the tmux tool once for each request and reads its printed answer. The constructor starts a
 * detached session on a socket in the given folder, and later calls find the same server through
 * that socket path. Keys, screen captures and flag queries go through tmux(), which turns a
 * nonzero exit into an exception.
 */
#include "tests/support/tmux_session.hpp"

#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/support/host_tool.hpp"

namespace kavrex::test {
namespace {

constexpr std::chrono::milliseconds kPollInterval{20};

}  // namespace

// A quote inside the word closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. An empty word becomes '' and so still counts as a word.
std::string shellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TmuxSession::TmuxSession(const std::filesystem::path& folder, const std::string& shellCommand, int columns,
                         int rows)
    : socket_((folder / "tmux.sock").string()) {
  // This comes first because it starts the server that the set-option calls talk to.
  tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "sh", "-c", shellCommand});
  // The size stays as given whatever clients come, and no status line takes
  // a row of it.
  tmux({"set-option", "-g", "status", "off"});
  tmux({"set-option", "-g", "window-size", "manual"});
}

TmuxSession::~TmuxSession() {
  try {
    // Calls runTool directly, so the exit code of kill-server is not looked at.
    runTool("tmux", socket_, {"-S", socket_, "kill-server"}, {});
  } catch (...) {
    // Nothing more to do: the server's socket goes with the test's folder.
  }
}

std::string TmuxSession::tmux(std::vector<std::string> words) {
  words.insert(words.begin(), {"-S", socket_, "-f", "/dev/null"});
  const ToolRun run = runTool("tmux", socket_, std::move(words), {});
  if (run.exitCode != 0) throw std::runtime_error("tmux failed: " + run.output);
  return run.output;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> words = {"send-keys"};
  words.insert(words.end(), keys.begin(), keys.end());
  tmux(std::move(words));
}

std::string TmuxSession::screen() { return tmux({"capture-pane", "-p"}); }

bool TmuxSession::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The screen is looked at before the clock, so even a zero timeout gets one look.
    if (screen().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string TmuxSession::paneFlag(const std::string& format) {
  std::string value = tmux({"display-message", "-p", format});
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

bool TmuxSession::alternateScreen() { return paneFlag("#{alternate_on}") == "1"; }

bool TmuxSession::cursorVisible() { return paneFlag("#{cursor_flag}") == "1"; }

}  // namespace kavrex::test

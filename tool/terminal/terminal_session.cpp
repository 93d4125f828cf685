#include "tool/terminal/terminal_session.hpp"

#include <curses.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>
#include <utility>

#include "platform/bios/bios_disk.hpp"
#include "tool/terminal/terminal_keys.hpp"

namespace kavrex::tool::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks for a caught signal: a person's Ctrl-C takes effect
// within this.
constexpr std::chrono::milliseconds kSignalPoll{100};

std::string signalName(int number) {
  switch (number) {
    case SIGINT: return "Ctrl-C (SIGINT)";
    case SIGQUIT: return "SIGQUIT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(number);
  }
}

}  // namespace

TerminalSession::TerminalSession(platform::Pc& pc, TerminalScreen& screen, const InterruptWatch& interrupts,
                                 bool endsAfterRefusedWrite)
    : pc_(pc), screen_(screen), interrupts_(interrupts), endsAfterRefusedWrite_(endsAfterRefusedWrite) {
  pc_.keyboard().attach(*this);
  pc_.wait().setSleeper([this](std::uint32_t microseconds) { sleep(microseconds); });
}

TerminalSession::~TerminalSession() {
  pc_.wait().setSleeper({});
  pc_.keyboard().detach();
}

bool TerminalSession::stopIfInterrupted() {
  const int caught = interrupts_.caught();
  if (caught == 0) return false;
  pc_.machine().requestStop(platform::StopReason::interrupted, "stopped by " + signalName(caught));
  return true;
}

// A key within `timeout`; a resize of the terminal draws the screen again.
std::optional<platform::Key> TerminalSession::readKey(std::chrono::milliseconds timeout) {
  const std::optional<int> code = screen_.readCode(timeout);
  if (!code) return std::nullopt;
  if (*code == KEY_RESIZE) screen_.draw(pc_.video());
  return keyOfTerminalCode(*code);
}

std::optional<platform::Key> TerminalSession::take() {
  screen_.draw(pc_.video());
  if (endsAfterRefusedWrite_ && pc_.disk().drives().sectorChangedSinceRead()) return std::nullopt;
  if (std::optional<platform::Key> key = std::exchange(typedAhead_, std::nullopt)) return key;
  for (;;) {
    if (stopIfInterrupted()) return std::nullopt;
    if (std::optional<platform::Key> key = readKey(kSignalPoll)) return key;
  }
}

std::optional<platform::Key> TerminalSession::peek() {
  screen_.draw(pc_.video());
  if (stopIfInterrupted()) return std::nullopt;
  if (!typedAhead_) typedAhead_ = readKey(std::chrono::milliseconds(0));
  return typedAhead_;
}

// The pause in slices, so that a signal ends it early; keys typed meanwhile
// stay in the terminal's input for the next read, as a BIOS buffers them.
void TerminalSession::sleep(std::uint32_t microseconds) {
  screen_.draw(pc_.video());
  const Clock::time_point end = Clock::now() + std::chrono::microseconds(microseconds);
  while (!stopIfInterrupted()) {
    const Clock::time_point now = Clock::now();
    if (now >= end) return;
    std::this_thread::sleep_for(std::min<Clock::duration>(end - now, kSignalPoll));
  }
}

}  // namespace kavrex::tool::terminal

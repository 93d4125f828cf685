#pragma once
// A run of the PC that a person watches: the terminal is its screen, the
// terminal's keys its keyboard, and its waits take real time. The screen is
// drawn whenever the boot code waits, for a key or for time, so a person
// sees each state it waits in (a countdown, a message held on the status
// line). A caught signal (Ctrl-C) stops the run at its next key read or
// wait, with StopReason::interrupted.

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/bios/keyboard.hpp"
#include "platform/pc/pc.hpp"
#include "tool/terminal/interrupt_watch.hpp"
#include "tool/terminal/terminal_screen.hpp"

namespace kavrex::tool::terminal {

class TerminalSession : public platform::KeySource {
 public:
  // Attaches itself to the PC's keyboard and wait; detached again when it
  // goes. With endsAfterRefusedWrite, a key wait after a drive refused a
  // write for a sector another program changed gives no key: the run stops
  // there (StopReason::keyWaitEmpty), its screen drawn.
  TerminalSession(platform::Pc& pc, TerminalScreen& screen, const InterruptWatch& interrupts,
                  bool endsAfterRefusedWrite);
  ~TerminalSession() override;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // INT 16h 00h: the screen drawn, then the next key the person types.
  std::optional<platform::Key> take() override;
  // INT 16h 01h: the screen drawn, then a key typed and not yet taken.
  std::optional<platform::Key> peek() override;

 private:
  void sleep(std::uint32_t microseconds);
  std::optional<platform::Key> readKey(std::chrono::milliseconds timeout);
  bool stopIfInterrupted();

  platform::Pc& pc_;
  TerminalScreen& screen_;
  const InterruptWatch& interrupts_;
  bool endsAfterRefusedWrite_ = false;
  std::optional<platform::Key> typedAhead_;
};

}  // namespace kavrex::tool::terminal

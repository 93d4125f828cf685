#pragma once
// The signals that end a program from its terminal (Ctrl-C's SIGINT, Ctrl-\'s
// SIGQUIT, SIGTERM, and SIGHUP when the terminal goes away), caught while a
// terminal session runs: the run then stops at its next key read or wait and
// the terminal is restored before the program ends, instead of the program
// dying with the terminal still in full-screen mode.

#include <array>
#include <csignal>

namespace kavrex::tool::terminal {

class InterruptWatch {
 public:
  // Installs the handlers (without SA_RESTART, so a blocking read returns)
  // and forgets any signal caught earlier.
  InterruptWatch();
  // Puts the previous handlers back.
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // The signal caught since, or 0.
  int caught() const;

 private:
  static constexpr std::array<int, 4> kSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  std::array<struct sigaction, kSignals.size()> previous_{};
};

}  // namespace kavrex::tool::terminal

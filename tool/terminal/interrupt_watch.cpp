#include "tool/terminal/interrupt_watch.hpp"

namespace kavrex::tool::terminal {
namespace {

// The one piece of state outside an object: a signal handler can reach
// nothing else, and a sig_atomic_t is all it may safely write.
volatile std::sig_atomic_t caughtSignal = 0;

void noteSignal(int number) { caughtSignal = number; }

}  // namespace

InterruptWatch::InterruptWatch() {
  caughtSignal = 0;
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

InterruptWatch::~InterruptWatch() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

int InterruptWatch::caught() const { return caughtSignal; }

}  // namespace kavrex::tool::terminal

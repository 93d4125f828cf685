#pragma once
// The one call that runs the PC in front of a person or a key script: the
// test mode and --boot both go through it.
//
// When standard input and output are both a terminal, the terminal is the
// PC's screen and keyboard (TerminalSession) and waits take real time.
// When standard input is not a terminal, it is read to its end first as a
// key script (key_script.hpp); waits use the virtual clock, and the run ends
// at the first key wait after the last key. Standard input on a terminal
// with standard output elsewhere is refused: a person would type at a screen
// they cannot see.
//
// The screen as the run left it goes to standard output (screenPrintout)
// when a scripted run ends at that key wait, comes back, or stops on a
// fault, and after a fault in the terminal too; never after a hand-off, a
// refused start or an interruption.

#include <functional>
#include <optional>

#include "platform/pc/pc.hpp"
#include "tool/run/context.hpp"

namespace kavrex::tool::terminal {

// Starts the run on the PC: a power-on, or a far call into the V2 segment.
using PcStart = std::function<platform::RunResult(platform::Pc& pc)>;

struct FrontEndRun {
  // How the run ended; nothing when it never started.
  std::optional<platform::RunResult> result;
  // Set when the front end ends the program itself: the run could not start
  // (1: no usable terminal, 2: an unknown key name; the reason is printed on
  // standard error) or a signal stopped it (128 + the signal, the terminal
  // restored).
  std::optional<int> exitCode;
};

// What a run in a terminal does once a drive refused a write for a sector
// another program changed (the drive map says which): the test mode goes
// on, and its E still leaves; a boot ends at its next key wait, since every
// way on from a boot menu writes and the drive takes no more writes. A
// scripted run goes on to the end of its keys either way.
enum class AfterRefusedWrite { goesOn, ends };

FrontEndRun runOnFrontEnd(platform::Pc& pc, const Console& console, const PcStart& start,
                          AfterRefusedWrite afterRefusedWrite);

}  // namespace kavrex::tool::terminal

#include "tool/terminal/front_end.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tool/terminal/interrupt_watch.hpp"
#include "tool/terminal/key_script.hpp"
#include "tool/terminal/screen_text.hpp"
#include "tool/terminal/terminal_screen.hpp"
#include "tool/run/exit_codes.hpp"
#include "tool/terminal/terminal_session.hpp"

namespace kavrex::tool::terminal {
namespace {

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

FrontEndRun refused(const Console& console, const std::string& reason, int exitCode) {
  std::fprintf(console.err, "kavrex: %s\n", reason.c_str());
  return FrontEndRun{std::nullopt, exitCode};
}

std::string readAll(std::FILE* in) {
  std::string text;
  std::vector<char> chunk(4096);
  for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0;) text.append(chunk.data(), got);
  return text;
}

// Whether the screen as the run left it goes to standard output: not after
// a hand-off (the started sector is the news), a start refused before
// anything was shown, or an interruption; in a terminal also not after the
// run came back, which the person saw and chose. After a fault the person
// never saw the last screen, so it is printed in a terminal too.
bool showsFinalScreen(platform::StopReason reason, bool inTerminal) {
  switch (reason) {
    case platform::StopReason::handOff:
    case platform::StopReason::noBootSignature:
    case platform::StopReason::interrupted: return false;
    case platform::StopReason::returned: return !inTerminal;
    default: return true;
  }
}

void printScreen(platform::Pc& pc, const Console& console) {
  std::fputs(screenPrintout(pc.video()).c_str(), console.out);
  std::fflush(console.out);
}

FrontEndRun runScripted(platform::Pc& pc, const Console& console, const PcStart& start) {
  const auto script = parseKeyScript(readAll(console.in));
  if (const auto* unknown = std::get_if<UnknownKeyName>(&script)) {
    return refused(console, "unknown key name \"" + unknown->name + "\" in the key script (names: " +
                                std::string(kKeyNameList) + ")",
                   kExitBadKeyScript);
  }
  queueKeyScript(pc.keyboard(), std::get<std::vector<ScriptStep>>(script));
  FrontEndRun run{start(pc), std::nullopt};
  if (showsFinalScreen(run.result->reason, false)) printScreen(pc, console);
  return run;
}

FrontEndRun runInTerminal(platform::Pc& pc, const Console& console, const PcStart& start,
                          AfterRefusedWrite afterRefusedWrite) {
  // Watching before the terminal is taken over, so that ncurses leaves
  // these signals to us and a Ctrl-C can never find the terminal unrestored.
  const InterruptWatch interrupts;
  auto opened = TerminalScreen::open(console.in, console.out);
  if (const auto* reason = std::get_if<std::string>(&opened)) return refused(console, *reason, kExitNoTerminal);
  std::unique_ptr<TerminalScreen> screen = std::move(std::get<std::unique_ptr<TerminalScreen>>(opened));
  FrontEndRun run;
  // The drive map's lines (a refused write, a changed sector) would land in
  // the middle of the screen; they follow it once the terminal is back.
  platform::DriveMap& drives = pc.disk().drives();
  drives.holdReports();
  try {
    TerminalSession session(pc, *screen, interrupts, afterRefusedWrite == AfterRefusedWrite::ends);
    run.result = start(pc);
  } catch (...) {
    screen.reset();  // restored before whatever reports the failure
    drives.releaseReports();
    throw;
  }
  screen.reset();  // restored before anything more is printed
  if (showsFinalScreen(run.result->reason, true)) printScreen(pc, console);
  drives.releaseReports();  // below the screen, the last thing the person reads
  if (run.result->reason == platform::StopReason::interrupted) {
    std::fprintf(console.err, "kavrex: %s\n", run.result->error.c_str());
    run.exitCode = kExitAfterSignal + interrupts.caught();
  }
  return run;
}

}  // namespace

FrontEndRun runOnFrontEnd(platform::Pc& pc, const Console& console, const PcStart& start,
                          AfterRefusedWrite afterRefusedWrite) {
  if (!isTerminal(console.in)) return runScripted(pc, console, start);
  if (!isTerminal(console.out)) {
    return refused(console,
                   "standard output is not a terminal: the PC's screen needs one (or give key "
                   "names on standard input)",
                   kExitNoTerminal);
  }
  return runInTerminal(pc, console, start, afterRefusedWrite);
}

}  // namespace kavrex::tool::terminal

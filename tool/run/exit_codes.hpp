#pragma once
// Every status the program exits with. A command maps its Result once
// (result.hpp); the PC says why a run stopped and the commands map that
// here; the platform options' help text is given these numbers to name.

namespace kavrex::tool {

inline constexpr int kExitSuccess = 0;

// The command line: a platform option the tool does not take.
inline constexpr int kExitBadOptions = 2;
// Words were given, but they form no command that can run (an unknown word,
// a command without its file, a second file word): the usage text, and
// nothing ran. A bare "kavrex" shows the usage text with 0.
inline constexpr int kExitUsage = 2;
// Standard input ended at a question: it counts as no, so nothing was
// written, but a script learns that nobody answered.
inline constexpr int kExitNoAnswer = 3;
// A backup target that is no regular file or new name (a device, a FIFO, a
// link to nothing): refused before anything is asked.
inline constexpr int kExitBadBackupTarget = 1;
// Standard output could not be written (when the command itself succeeded).
inline constexpr int kExitOutputFailed = 1;

// --boot: a boot sector started; the boot code failed or found nothing to
// start; a key wait after the last scripted key (the screen is printed); a
// write of the boot code failed or was refused, whichever of those ends
// the run then.
inline constexpr int kExitStarted = 0;
inline constexpr int kExitNotStarted = 1;
inline constexpr int kExitKeysRanOut = 5;
inline constexpr int kExitWriteFailed = 1;

// quorvane2: the menu test returned or waited after the last key; it stopped
// on a fault, a write of its [W] failed, or HDD#1's MBR could not be read.
inline constexpr int kExitEnded = 0;
inline constexpr int kExitFault = 1;

// The PC's screen and keyboard: no terminal to run on; a key script that
// names an unknown key.
inline constexpr int kExitNoTerminal = 1;
inline constexpr int kExitBadKeyScript = 2;

// Stopped by a signal (Ctrl-C is SIGINT): this plus the signal's number, as
// a shell counts a process that a signal ended.
inline constexpr int kExitAfterSignal = 128;

}  // namespace kavrex::tool

#pragma once
// The BIOS console services of the emulated PC: INT 10h (screen), 15h (wait)
// and 16h (keyboard). Each unpacks the registers at this point only, calls
// the model that does the work, packs the reply and logs the call. Models
// never see registers.

#include "common/bios_console_calls.hpp"
#include "platform/bios/bios_call_log.hpp"
#include "platform/bios/keyboard.hpp"
#include "platform/bios/video.hpp"
#include "platform/bios/wait_clock.hpp"
#include "platform/cpu/machine.hpp"

namespace kavrex::platform {

// INT 10h: 00h, 01h, 02h, 03h, 0Eh, 0Fh. Other functions are logged and
// leave every register as it was, as a BIOS ignores what it does not offer.
void serviceVideo(Machine& machine, Video& video, BiosCallLog& log);
// INT 16h: 00h, 01h, 02h. 00h with no key to come stops the run
// (keyWaitEmpty); a key it gives renews the run's instruction budget, so the
// budget bounds the work between two keys. Other functions are logged and
// leave the registers.
void serviceKeyboard(Machine& machine, Keyboard& keyboard, BiosCallLog& log);
// INT 15h: 86h waits CX:DX microseconds. Every other function, and 86h with
// the wait absent, answers carry set, AH = 86h (function not supported).
void serviceSystem(Machine& machine, WaitClock& clock, BiosCallLog& log);

}  // namespace kavrex::platform

// INT 10h, 15h and 16h: the screen, the wait and the keyboard.

#include "platform/bios/bios_console.hpp"

namespace kavrex::platform {

namespace {

// AL after a text mode set, as SeaBIOS answers it.
constexpr std::uint8_t kTextModeSetAnswer = 0x30;

// This code answers both functions other than the wait and a wait the clock turns down, so a
// caller can't tell the two apart.
constexpr std::uint8_t kUnsupportedStatus = 0x86;
constexpr std::uint16_t kIntInstructionBytes = 2;  // CD nn; IP already points past it

// The page 0 cursor is the only one this screen has.
void setCursor(Registers& r, Video& video) {
  // A request for another page is dropped without an error, and the caller's registers come back
  // unchanged.
  if (highByte(r.bx) == kVideoPage) video.setCursor(highByte(r.dx), lowByte(r.dx));
}

void getCursor(Registers& r, const Video& video) {
  // Row goes to DH and column to DL, the same packing setCursor takes.
  r.dx = makeWord(video.cursorRow(), video.cursorColumn());
  r.cx = video.cursorShape();
}

void getMode(Registers& r, const Video& video) {
  r.ax = makeWord(kScreenColumns, video.mode());
  setHighByte(r.bx, kVideoPage);
}

void readKey(Machine& machine, Registers& r, Keyboard& keyboard) {
  std::optional<Key> key = keyboard.waitKey();
  if (!key) {
    // Stopping is only requested here: AX keeps its old value and serviceKeyboard still logs the
    // call. Taking 2 from IP names the INT instruction itself, and the cast keeps the result
    // within 16 bits.
    machine.requestStop(StopReason::keyWaitEmpty,
                        "key wait (INT 16h 00h) at " + formatAddress(r.cs, static_cast<std::uint16_t>(r.ip - kIntInstructionBytes)) +
                            " with no key left to type");
    return;
  }
  r.ax = key->word();
  machine.renewBudget();
}

void checkKey(Registers& r, Keyboard& keyboard) {
  std::optional<Key> key = keyboard.checkKey();
  // Zero flag set means no key is waiting, and AX is then left alone. Unlike readKey, a check
  // never renews the budget, so a loop that only polls still runs out.
  setFlag(r, kZeroFlag, !key);
  if (key) r.ax = key->word();
}

}  // namespace

void serviceVideo(Machine& machine, Video& video, BiosCallLog& log) {
  // `in` stays untouched for the log while `r` collects the reply.
  const Registers in = machine.registers();
  Registers r = in;
  switch (highByte(in.ax)) {
    case kVideoSetMode:
      video.setMode(lowByte(in.ax));
      setLowByte(r.ax, kTextModeSetAnswer);
      break;
    case kVideoCursorShape: video.setCursorShape(in.cx); break;
    case kVideoSetCursor: setCursor(r, video); break;
    case kVideoGetCursor: getCursor(r, video); break;
    case kVideoTeletype: video.teletype(lowByte(in.ax)); break;
    case kVideoGetMode: getMode(r, video); break;
    default: break;
  }
  machine.setRegisters(r);
  log.record({kVideoInterrupt, in, r});
}

void serviceKeyboard(Machine& machine, Keyboard& keyboard, BiosCallLog& log) {
  const Registers in = machine.registers();
  Registers r = in;
  switch (highByte(in.ax)) {
    case kKeyboardRead: readKey(machine, r, keyboard); break;
    case kKeyboardCheck: checkKey(r, keyboard); break;
    case kKeyboardShifts: setLowByte(r.ax, keyboard.shiftState()); break;
    default: break;
  }
  machine.setRegisters(r);
  log.record({kKeyboardInterrupt, in, r});
}

void serviceSystem(Machine& machine, WaitClock& clock, BiosCallLog& log) {
  const Registers in = machine.registers();
  Registers r = in;
  // CX is the high half: CX = 0001h and DX = 86A0h give 100000 microseconds.
  const std::uint32_t microseconds = (static_cast<std::uint32_t>(in.cx) << 16) | in.dx;
  // The function test comes first, so the clock moves for no function but the wait.
  const bool waited = highByte(in.ax) == kSystemWait && clock.wait(microseconds);
  if (waited) {
    setHighByte(r.ax, 0);
  } else {
    setHighByte(r.ax, kUnsupportedStatus);
  }
  setFlag(r, kCarryFlag, !waited);
  machine.setRegisters(r);
  log.record({kSystemInterrupt, in, r});
}

}  // namespace kavrex::platform

#pragma once
// The emulated PC's processor and memory: a real-mode x86 CPU (libx86emu)
// over a 1 MiB address space, run with an instruction budget.
//
// The machine knows nothing of the BIOS: every software interrupt goes to the
// handler its owner installs, and one the handler does not serve stops the
// run. A run also stops at HLT, at an invalid instruction, at a CPU exception,
// when the budget is spent, when it reaches the return trap of a far call,
// at a hand-off to a boot sector loaded to 0000:7C00, and when its owner
// asks (a key source whose person stopped the run). Bytes written to
// I/O port E9h are collected, as QEMU's debug console collects them.
//
// The emulator's hot path: memory accesses go straight to the 1 MiB array,
// and the per-instruction hook is armed only while something needs an
// address watched: the hand-off watch after a load to 7C00h, or a return
// trap whose HLT was overwritten. A far call otherwise ends when the CPU
// executes the trap's HLT, which the run reports as reaching the trap.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct x86emu_s;

namespace kavrex::platform {

inline constexpr std::uint32_t kMemoryBytes = 0x100000;
inline constexpr std::uint16_t kDebugPort = 0xE9;
// Where the BIOS and every boot loader put a boot sector.
inline constexpr std::uint32_t kBootSectorLinear = 0x7C00;
inline constexpr std::uint64_t kDefaultInstructionBudget = 100'000'000;

// Real mode: segment * 16 + offset, wrapping at 1 MiB as with A20 off.
constexpr std::uint32_t linearAddress(std::uint16_t segment, std::uint16_t offset) {
  return ((static_cast<std::uint32_t>(segment) << 4) + offset) & (kMemoryBytes - 1);
}

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, sp = 0;
  std::uint16_t ds = 0, es = 0, ss = 0, cs = 0, ip = 0, flags = 0x0002;
  friend bool operator==(const Registers&, const Registers&) = default;
};

// FLAGS bits the BIOS services read and set.
inline constexpr std::uint16_t kCarryFlag = 0x0001;
inline constexpr std::uint16_t kZeroFlag = 0x0040;
inline constexpr std::uint16_t kInterruptFlag = 0x0200;
inline constexpr std::uint16_t kAlwaysOnFlags = 0x0002;

inline std::uint8_t highByte(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
inline std::uint8_t lowByte(std::uint16_t word) { return static_cast<std::uint8_t>(word); }
inline std::uint16_t makeWord(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>((high << 8) | low);
}
inline void setHighByte(std::uint16_t& word, std::uint8_t value) { word = makeWord(value, lowByte(word)); }
inline void setLowByte(std::uint16_t& word, std::uint8_t value) { word = makeWord(highByte(word), value); }
inline void setFlag(Registers& registers, std::uint16_t flag, bool on) {
  registers.flags = static_cast<std::uint16_t>(on ? (registers.flags | flag) : (registers.flags & ~flag));
}

enum class StopReason {
  returned,            // a far call came back through the machine's trap
  handOff,             // control reached a boot sector loaded to 0000:7C00
  keyWaitEmpty,        // INT 16h 00h with no key left in a scripted queue
  halted,              // HLT
  unknownInterrupt,    // a software interrupt no service answers, or a CPU exception
  invalidInstruction,  // an opcode the CPU does not know
  budgetExhausted,     // the instruction budget ran out (an endless loop)
  noBootSignature,     // power-on: the boot sector could not be read or lacks 55h AAh
  interrupted,         // the person at the terminal stopped the run (Ctrl-C)
};

const char* stopReasonName(StopReason reason);

struct RunResult {
  StopReason reason = StopReason::returned;
  Registers registers;
  std::string error;  // what happened and where; empty for returned and handOff
};

// Where a disk read into 0000:7C00 took its sector from.
struct BootSectorLoad {
  std::uint8_t drive = 0;
  std::uint64_t lba = 0;
  friend bool operator==(const BootSectorLoad&, const BootSectorLoad&) = default;
};

// "CS:IP" as four and four upper-case hexadecimal digits.
std::string formatAddress(std::uint16_t segment, std::uint16_t offset);

class Machine {
 public:
  // Serves one software interrupt on the machine's registers and memory;
  // false: not a service of this PC (the run stops).
  using InterruptHandler = std::function<bool(std::uint8_t number)>;

  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  std::span<std::uint8_t> memory() { return {memory_.get(), kMemoryBytes}; }
  std::span<const std::uint8_t> memory() const { return {memory_.get(), kMemoryBytes}; }

  Registers registers() const;
  // Sets the 16-bit registers; the upper halves of the 32-bit ones are kept.
  void setRegisters(const Registers& registers);
  // Clears every register, the 32-bit halves included, and the hand-off
  // watch, before a fresh start.
  void resetCpu();

  void setInterruptHandler(InterruptHandler handler) { interruptHandler_ = std::move(handler); }
  void setInstructionBudget(std::uint64_t instructions) { budget_ = instructions; }
  // The running program gets a whole budget again from here on: time spent
  // waiting for a person is not an endless loop.
  void renewBudget();

  // Stops the run before the next instruction (a handler that cannot go on).
  void requestStop(StopReason reason, std::string error);
  // The run stops with `returned` before executing at this linear address,
  // where the owner has put a HLT.
  void setReturnTrap(std::optional<std::uint32_t> linear);
  // A disk read of `source` put data at this linear address; one at 7C00h
  // makes the next execution there a hand-off.
  void noteDiskRead(std::uint32_t linear, BootSectorLoad source);
  // With this set, a hand-off is recorded and the run goes on.
  void setContinueAfterHandOff(bool enabled) { continueAfterHandOff_ = enabled; }
  // Registers at the last hand-off of the current or last run.
  const std::optional<Registers>& handOffRegisters() const { return handOff_; }
  // The last read into 0000:7C00 since the CPU was reset: the sector a
  // hand-off starts.
  const std::optional<BootSectorLoad>& lastBootSectorLoad() const { return bootSectorLoad_; }

  // Runs from CS:IP until one of the stop conditions.
  RunResult run();

  const std::string& debugPort() const { return debugPort_; }

 private:
  static unsigned onMemoryAccess(x86emu_s* emu, std::uint32_t address, std::uint32_t* value,
                                 unsigned type);
  static int onInterrupt(x86emu_s* emu, std::uint8_t number, unsigned type);
  static int onInstruction(x86emu_s* emu);

  template <unsigned Bytes>
  std::uint32_t load(std::uint32_t address) const;
  template <unsigned Bytes>
  void store(std::uint32_t address, std::uint32_t value);
  void accessPort(std::uint32_t port, std::uint32_t* value, unsigned type);
  // Arms or disarms the per-instruction hook for what needs it now.
  void updateInstructionHook();
  void watchReturnTrap();
  bool haltedOnReturnTrap() const;
  void serviceSoftwareInterrupt(std::uint8_t number);
  void stopOnException(std::uint8_t number);
  bool checkInstruction();
  std::string instructionAddress() const;

  struct PendingStop {
    StopReason reason = StopReason::halted;
    std::string error;
  };

  x86emu_s* emu_ = nullptr;
  // calloc: the system hands out zero pages on first touch, so a run that
  // uses a few KiB of the 1 MiB does not pay for clearing all of it.
  struct FreeMemory {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<std::uint8_t[], FreeMemory> memory_{
      static_cast<std::uint8_t*>(std::calloc(kMemoryBytes, 1))};
  InterruptHandler interruptHandler_;
  std::uint64_t budget_ = kDefaultInstructionBudget;
  std::optional<PendingStop> pending_;
  std::optional<std::uint32_t> returnTrap_;
  // The trap's address for the store path's check; kNoTrap without one.
  static constexpr std::uint32_t kNoTrap = 0xFFFFFFFF;
  std::uint32_t trapLinear_ = kNoTrap;
  // The trap's HLT was written over: the hook watches its address instead.
  bool trapOverwritten_ = false;
  bool hookArmed_ = false;
  bool handOffArmed_ = false;
  bool continueAfterHandOff_ = false;
  std::optional<Registers> handOff_;
  std::optional<BootSectorLoad> bootSectorLoad_;
  std::string debugPort_;
};

}  // namespace kavrex::platform

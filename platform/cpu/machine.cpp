#include "platform/cpu/machine.hpp"

#include <x86emu.h>

#include <array>
#include <bit>
#include <cstring>
#include <cstdio>
#include <exception>
#include <new>
#include <type_traits>

namespace kavrex::platform {

namespace {

constexpr std::uint8_t kInvalidOpcodeVector = 0x06;
constexpr unsigned kMemioSizeMask = 0xFF;
constexpr std::uint32_t kOpenBus = 0xFFFFFFFF;  // what a read of an absent port gives
constexpr std::uint32_t kAddressMask = kMemoryBytes - 1;
constexpr std::uint8_t kHaltOpcode = 0xF4;

unsigned accessBytes(unsigned type) {
  switch (type & kMemioSizeMask) {
    case X86EMU_MEMIO_16: return 2;
    case X86EMU_MEMIO_32: return 4;
    default: return 1;
  }
}

Machine& owner(x86emu_t* emu) { return *static_cast<Machine*>(emu->_private); }

// libx86emu's own log is discarded: the run's outcome speaks for itself.
void discardLog(x86emu_t*, char*, unsigned) {}

constexpr std::array<const char*, 20> kExceptionNames = {
    "divide error", "debug", "NMI", "breakpoint", "overflow", "bound range",
    "invalid opcode", "no coprocessor", "double fault", "coprocessor segment overrun",
    "invalid TSS", "segment not present", "stack fault", "general protection",
    "page fault", "reserved", "coprocessor error", "alignment check", "machine check",
    "SIMD error"};

}  // namespace

const char* stopReasonName(StopReason reason) {
  switch (reason) {
    case StopReason::returned: return "returned";
    case StopReason::handOff: return "hand-off";
    case StopReason::keyWaitEmpty: return "key wait with no key left";
    case StopReason::halted: return "halted";
    case StopReason::unknownInterrupt: return "unknown interrupt";
    case StopReason::invalidInstruction: return "invalid instruction";
    case StopReason::budgetExhausted: return "instruction budget exhausted";
    case StopReason::noBootSignature: return "no boot signature";
    case StopReason::interrupted: return "interrupted";
  }
  return "unknown stop";
}

std::string formatAddress(std::uint16_t segment, std::uint16_t offset) {
  std::array<char, 10> text{};
  std::snprintf(text.data(), text.size(), "%04X:%04X", segment, offset);
  return text.data();
}

Machine::Machine() {
  if (!memory_) throw std::bad_alloc();
  // No port permissions: they only guard libx86emu's own port access, which
  // onMemoryAccess replaces, and filling them costs more than a scan.
  emu_ = x86emu_new(X86EMU_PERM_RWX, 0);
  emu_->_private = this;
  x86emu_set_log(emu_, 0, discardLog);
  emu_->log.trace = 0;
  x86emu_set_memio_handler(emu_, onMemoryAccess);
  x86emu_set_intr_handler(emu_, onInterrupt);
  resetCpu();
}

Machine::~Machine() { x86emu_done(emu_); }

Registers Machine::registers() const {
  const auto& cpu = emu_->x86;
  return Registers{.ax = cpu.R_AX, .bx = cpu.R_BX, .cx = cpu.R_CX, .dx = cpu.R_DX,
                   .si = cpu.R_SI, .di = cpu.R_DI, .bp = cpu.R_BP, .sp = cpu.R_SP,
                   .ds = cpu.R_DS, .es = cpu.R_ES, .ss = cpu.R_SS, .cs = cpu.R_CS,
                   .ip = cpu.R_IP, .flags = static_cast<std::uint16_t>(cpu.R_FLG)};
}

void Machine::setRegisters(const Registers& in) {
  auto& cpu = emu_->x86;
  cpu.R_AX = in.ax;
  cpu.R_BX = in.bx;
  cpu.R_CX = in.cx;
  cpu.R_DX = in.dx;
  cpu.R_SI = in.si;
  cpu.R_DI = in.di;
  cpu.R_BP = in.bp;
  cpu.R_SP = in.sp;
  cpu.R_IP = in.ip;
  cpu.R_FLG = (cpu.R_FLG & 0xFFFF0000u) | in.flags | kAlwaysOnFlags;
  // A service hands most registers back as it found them: a segment whose
  // selector is unchanged keeps the base and limit real mode gave it.
  const auto setSegment = [this](sel_t* segment, std::uint16_t selector) {
    if (segment->sel != selector) x86emu_set_seg_register(emu_, segment, selector);
  };
  setSegment(emu_->x86.R_DS_SEL, in.ds);
  setSegment(emu_->x86.R_ES_SEL, in.es);
  setSegment(emu_->x86.R_SS_SEL, in.ss);
  setSegment(emu_->x86.R_CS_SEL, in.cs);
}

void Machine::resetCpu() {
  handOffArmed_ = false;  // a fresh start: no load has happened since
  bootSectorLoad_.reset();
  updateInstructionHook();
  auto& cpu = emu_->x86;
  cpu.R_EAX = cpu.R_EBX = cpu.R_ECX = cpu.R_EDX = 0;
  cpu.R_ESI = cpu.R_EDI = cpu.R_EBP = cpu.R_ESP = cpu.R_EIP = 0;
  cpu.R_EFLG = kAlwaysOnFlags;
  for (sel_t* segment : {emu_->x86.R_DS_SEL, emu_->x86.R_ES_SEL, emu_->x86.R_SS_SEL,
                         emu_->x86.R_CS_SEL, emu_->x86.R_FS_SEL, emu_->x86.R_GS_SEL}) {
    x86emu_set_seg_register(emu_, segment, 0);
  }
}

void Machine::requestStop(StopReason reason, std::string error) {
  if (!pending_) pending_ = PendingStop{reason, std::move(error)};
  x86emu_stop(emu_);
}

void Machine::noteDiskRead(std::uint32_t linear, BootSectorLoad source) {
  if (linear != kBootSectorLinear) return;
  handOffArmed_ = true;
  bootSectorLoad_ = source;
  updateInstructionHook();
}

void Machine::setReturnTrap(std::optional<std::uint32_t> linear) {
  returnTrap_ = linear;
  trapLinear_ = linear ? *linear & kAddressMask : kNoTrap;
  trapOverwritten_ = false;
  watchReturnTrap();
}

// Whether the trap still holds its HLT; if not, the hook stops the run at
// its address as before.
void Machine::watchReturnTrap() {
  trapOverwritten_ = returnTrap_ && memory_[trapLinear_] != kHaltOpcode;
  updateInstructionHook();
}

void Machine::updateInstructionHook() {
  const bool needed = handOffArmed_ || trapOverwritten_;
  if (needed == hookArmed_) return;
  hookArmed_ = needed;
  x86emu_set_code_handler(emu_, needed ? onInstruction : nullptr);
}

// The far call's return: the CPU executed the HLT at the trap.
bool Machine::haltedOnReturnTrap() const {
  return returnTrap_ && (emu_->x86.mode & _MODE_HALTED) &&
         linearAddress(emu_->x86.saved_cs, static_cast<std::uint16_t>(emu_->x86.saved_eip)) == trapLinear_;
}

void Machine::renewBudget() { emu_->max_instr = emu_->x86.R_TSC + budget_; }

RunResult Machine::run() {
  pending_.reset();
  handOff_.reset();
  emu_->x86.mode &= ~static_cast<std::uint32_t>(_MODE_HALTED);
  renewBudget();
  watchReturnTrap();  // the owner or a service may have written over it
  const unsigned status = x86emu_run(emu_, X86EMU_RUN_MAX_INSTR);

  RunResult result;
  if (!pending_ && haltedOnReturnTrap()) {
    // Reported as the hook would: stopped before the trap's instruction.
    emu_->x86.R_EIP = emu_->x86.saved_eip;
    pending_ = PendingStop{StopReason::returned, {}};
  }
  result.registers = registers();
  if (pending_) {
    result.reason = pending_->reason;
    result.error = std::move(pending_->error);
  } else if (emu_->x86.mode & _MODE_HALTED) {
    result.reason = StopReason::halted;
    result.error = "halted by HLT at " + instructionAddress();
  } else if (status & X86EMU_RUN_MAX_INSTR) {
    result.reason = StopReason::budgetExhausted;
    result.error = "instruction budget of " + std::to_string(budget_) +
                   " instructions exhausted at " +
                   formatAddress(result.registers.cs, result.registers.ip) +
                   " (an endless loop?)";
  } else {
    result.reason = StopReason::halted;
    result.error = "the CPU stopped at " + instructionAddress();
  }
  pending_.reset();
  return result;
}

// The fast path of every access: the bytes lie inside the 1 MiB, and on a
// little-endian host they are the value as it is, one move. An access that
// passes the end wraps byte by byte, as with A20 off.
template <unsigned Bytes>
std::uint32_t Machine::load(std::uint32_t address) const {
  const std::uint8_t* bytes = memory_.get();
  const std::uint32_t at = address & kAddressMask;
  std::uint32_t value = 0;
  if (at <= kMemoryBytes - Bytes) {
    if constexpr (std::endian::native == std::endian::little) {
      // Moved as a value of its own width: one zero-extending load.
      using Word = std::conditional_t<Bytes == 1, std::uint8_t,
                                      std::conditional_t<Bytes == 2, std::uint16_t, std::uint32_t>>;
      Word word;
      std::memcpy(&word, bytes + at, Bytes);
      return word;
    } else {
      for (unsigned i = 0; i < Bytes; ++i) value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    }
    return value;
  }
  for (unsigned i = 0; i < Bytes; ++i) {
    value |= static_cast<std::uint32_t>(bytes[(at + i) & kAddressMask]) << (8 * i);
  }
  return value;
}

template <unsigned Bytes>
void Machine::store(std::uint32_t address, std::uint32_t value) {
  std::uint8_t* bytes = memory_.get();
  const std::uint32_t at = address & kAddressMask;
  if (at <= kMemoryBytes - Bytes) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(bytes + at, &value, Bytes);
    } else {
      for (unsigned i = 0; i < Bytes; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    // A store over the return trap's HLT: the hook watches the trap instead.
    if (trapLinear_ - at < Bytes && !trapOverwritten_) watchReturnTrap();
    return;
  }
  for (unsigned i = 0; i < Bytes; ++i) {
    bytes[(at + i) & kAddressMask] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  watchReturnTrap();
}

unsigned Machine::onMemoryAccess(x86emu_t* emu, std::uint32_t address, std::uint32_t* value,
                                 unsigned type) {
  Machine& machine = owner(emu);
  // Tested in the order of how often they come: the fetch of an instruction
  // byte (two accesses in three), then the words of the stack and of the
  // code; the rest through the switch.
  if (type == (X86EMU_MEMIO_X | X86EMU_MEMIO_8)) {
    *value = machine.load<1>(address);
    return 0;
  }
  if ((type & ~X86EMU_MEMIO_X) == (X86EMU_MEMIO_R | X86EMU_MEMIO_16)) {  // a read or a fetch
    *value = machine.load<2>(address);
    return 0;
  }
  if (type == (X86EMU_MEMIO_W | X86EMU_MEMIO_16)) {
    machine.store<2>(address, *value);
    return 0;
  }
  switch (type) {
    case X86EMU_MEMIO_R | X86EMU_MEMIO_8:
    case X86EMU_MEMIO_R | X86EMU_MEMIO_8_NOPERM:
    case X86EMU_MEMIO_X | X86EMU_MEMIO_8_NOPERM: *value = machine.load<1>(address); break;
    case X86EMU_MEMIO_R | X86EMU_MEMIO_32:
    case X86EMU_MEMIO_X | X86EMU_MEMIO_32: *value = machine.load<4>(address); break;
    case X86EMU_MEMIO_W | X86EMU_MEMIO_8:
    case X86EMU_MEMIO_W | X86EMU_MEMIO_8_NOPERM: machine.store<1>(address, *value); break;
    case X86EMU_MEMIO_W | X86EMU_MEMIO_32: machine.store<4>(address, *value); break;
    default: machine.accessPort(address, value, type); break;
  }
  return 0;
}

void Machine::accessPort(std::uint32_t port, std::uint32_t* value, unsigned type) {
  switch (type & ~kMemioSizeMask) {
    case X86EMU_MEMIO_I:
      *value = kOpenBus >> (32 - 8 * accessBytes(type));
      break;
    case X86EMU_MEMIO_O:
      // Only the debug port exists; a wide write to it reports its low byte.
      if (port == kDebugPort) debugPort_.push_back(static_cast<char>(*value & 0xFF));
      break;
    default:
      break;
  }
}

int Machine::onInterrupt(x86emu_t* emu, std::uint8_t number, unsigned type) {
  Machine& machine = owner(emu);
  // CPU exceptions restart the faulting instruction; INT n does not.
  const bool exception = (type & 0xFF) == INTR_TYPE_FAULT || (type & INTR_MODE_RESTART) != 0;
  if (exception) {
    machine.stopOnException(number);
  } else {
    machine.serviceSoftwareInterrupt(number);
    machine.watchReturnTrap();  // a service writes memory past the store path
  }
  return 1;  // never through the vector table: this PC has no BIOS code in memory
}

void Machine::serviceSoftwareInterrupt(std::uint8_t number) {
  // Nothing may unwind through the emulator's C frames: a service that
  // throws ends the run with its reason instead.
  try {
    if (interruptHandler_ && interruptHandler_(number)) return;
  } catch (const std::exception& failure) {
    std::array<char, 64> where{};
    std::snprintf(where.data(), where.size(), "INT %02Xh at %s failed: ", number,
                  instructionAddress().c_str());
    requestStop(StopReason::unknownInterrupt, where.data() + std::string(failure.what()));
    return;
  }
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "INT %02Xh at %s is not a service of this PC",
                number, instructionAddress().c_str());
  requestStop(StopReason::unknownInterrupt, text.data());
}

void Machine::stopOnException(std::uint8_t number) {
  std::array<char, 96> text{};
  const std::uint32_t at = linearAddress(emu_->x86.saved_cs, static_cast<std::uint16_t>(emu_->x86.saved_eip));
  if (number == kInvalidOpcodeVector) {
    std::snprintf(text.data(), text.size(), "invalid instruction %02X %02X at %s",
                  memory_[at], memory_[(at + 1) & (kMemoryBytes - 1)], instructionAddress().c_str());
    requestStop(StopReason::invalidInstruction, text.data());
    return;
  }
  const char* name = number < kExceptionNames.size() ? kExceptionNames[number] : "exception";
  std::snprintf(text.data(), text.size(), "CPU exception %02Xh (%s) at %s", number, name,
                instructionAddress().c_str());
  requestStop(StopReason::unknownInterrupt, text.data());
}

int Machine::onInstruction(x86emu_t* emu) { return owner(emu).checkInstruction() ? 1 : 0; }

// Before each instruction: the far-call trap and the hand-off watch.
bool Machine::checkInstruction() {
  const auto& cpu = emu_->x86;
  const std::uint32_t linear = (cpu.R_CS_BASE + cpu.R_IP) & (kMemoryBytes - 1);
  if (returnTrap_ && linear == *returnTrap_) {
    requestStop(StopReason::returned, {});
    return true;
  }
  if (handOffArmed_ && linear == kBootSectorLinear) {
    handOffArmed_ = false;
    handOff_ = registers();
    if (!continueAfterHandOff_) {
      requestStop(StopReason::handOff, {});
      return true;
    }
  }
  return false;
}

// The instruction being executed, from the CPU's own record of its start.
std::string Machine::instructionAddress() const {
  return formatAddress(emu_->x86.saved_cs, static_cast<std::uint16_t>(emu_->x86.saved_eip));
}

}  // namespace kavrex::platform

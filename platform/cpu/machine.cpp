#include "platform/cpu/machine.hpp"

#include <x86emu.h>

#include <array>
#include <cstdio>
#include <exception>
#include <new>

namespace kavrex::platform {

namespace {

constexpr std::uint8_t kInvalidOpcodeVector = 0x06;
constexpr unsigned kMemioSizeMask = 0xFF;
constexpr std::uint32_t kOpenBus = 0xFFFFFFFF;  // what a read of an absent port gives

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
  emu_ = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
  emu_->_private = this;
  x86emu_set_log(emu_, 0, discardLog);
  emu_->log.trace = 0;
  x86emu_set_memio_handler(emu_, onMemoryAccess);
  x86emu_set_intr_handler(emu_, onInterrupt);
  x86emu_set_code_handler(emu_, onInstruction);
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
  x86emu_set_seg_register(emu_, emu_->x86.R_DS_SEL, in.ds);
  x86emu_set_seg_register(emu_, emu_->x86.R_ES_SEL, in.es);
  x86emu_set_seg_register(emu_, emu_->x86.R_SS_SEL, in.ss);
  x86emu_set_seg_register(emu_, emu_->x86.R_CS_SEL, in.cs);
}

void Machine::resetCpu() {
  handOffArmed_ = false;  // a fresh start: no load has happened since
  bootSectorLoad_.reset();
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
}

void Machine::renewBudget() { emu_->max_instr = emu_->x86.R_TSC + budget_; }

RunResult Machine::run() {
  pending_.reset();
  handOff_.reset();
  emu_->x86.mode &= ~static_cast<std::uint32_t>(_MODE_HALTED);
  renewBudget();
  const unsigned status = x86emu_run(emu_, X86EMU_RUN_MAX_INSTR);

  RunResult result;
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

std::uint32_t Machine::load(std::uint32_t address, unsigned bytes) const {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) {
    value |= static_cast<std::uint32_t>(memory_[(address + i) & (kMemoryBytes - 1)]) << (8 * i);
  }
  return value;
}

void Machine::store(std::uint32_t address, unsigned bytes, std::uint32_t value) {
  for (unsigned i = 0; i < bytes; ++i) {
    memory_[(address + i) & (kMemoryBytes - 1)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

unsigned Machine::onMemoryAccess(x86emu_t* emu, std::uint32_t address, std::uint32_t* value,
                                 unsigned type) {
  Machine& machine = owner(emu);
  const unsigned bytes = accessBytes(type);
  switch (type & ~kMemioSizeMask) {
    case X86EMU_MEMIO_R:
    case X86EMU_MEMIO_X:
      *value = machine.load(address, bytes);
      break;
    case X86EMU_MEMIO_W:
      machine.store(address, bytes, *value);
      break;
    case X86EMU_MEMIO_I:
      *value = kOpenBus >> (32 - 8 * bytes);
      break;
    case X86EMU_MEMIO_O:
      // Only the debug port exists; a wide write to it reports its low byte.
      if (address == kDebugPort) machine.debugPort_.push_back(static_cast<char>(*value & 0xFF));
      break;
    default:
      break;
  }
  return 0;
}

int Machine::onInterrupt(x86emu_t* emu, std::uint8_t number, unsigned type) {
  Machine& machine = owner(emu);
  // CPU exceptions restart the faulting instruction; INT n does not.
  const bool exception = (type & 0xFF) == INTR_TYPE_FAULT || (type & INTR_MODE_RESTART) != 0;
  if (exception) {
    machine.stopOnException(number);
  } else {
    machine.serviceSoftwareInterrupt(number);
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

/*
 * Joins the emulated machine to its BIOS services, gives access to its memory, and starts code in
 * it either by a far call or by booting a drive. Both ways prepare memory and the return trap
 * first, then reset the CPU, load the registers and run. While code runs, its software interrupts
 * come back through one handler, which passes them to the video, disk, system or keyboard service;
 * these share one call log. The disk is only borrowed and must outlive the Pc.
 */
#include "platform/pc/pc.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/chs.hpp"
#include "common/partition_entry.hpp"
#include "platform/bios/bios_console.hpp"
#include "platform/bios/bios_disk_dispatch.hpp"

namespace kavrex::platform {

namespace {

constexpr std::uint8_t kHaltInstruction = 0xF4;
constexpr std::uint16_t kBootSegment = 0x0000;
// With segment 0 the offset equals the linear address, 7C00h.
constexpr std::uint16_t kBootOffset = static_cast<std::uint16_t>(kBootSectorLinear);

// Two digits and the terminating zero fit in the buffer: 128 gives "80".
std::string hexByte(std::uint8_t value) {
  std::array<char, 4> text{};
  std::snprintf(text.data(), text.size(), "%02X", value);
  return text.data();
}

}  // namespace

// video_ is a view into machine_'s memory, so machine_ has to stay declared before it. The handler
// captures this, which ties it to the object's address.
Pc::Pc(BiosDisk& disk)
    : disk_(disk),
      video_(machine_.memory().subspan(kTextMemoryLinear).first<kTextMemoryBytes>()) {
  machine_.setInterruptHandler([this](std::uint8_t number) { return serviceInterrupt(number); });
  keyboard_.useClock(wait_);  // scripted steps come due on the PC's own clock
}

// False tells the machine that no service here answers the number.
bool Pc::serviceInterrupt(std::uint8_t number) {
  switch (number) {
    case kVideoInterrupt: serviceVideo(machine_, video_, calls_); return true;
    case kDiskInterrupt: serviceDisk(machine_, disk_, calls_); return true;
    case kSystemInterrupt: serviceSystem(machine_, wait_, calls_); return true;
    case kKeyboardInterrupt: serviceKeyboard(machine_, keyboard_, calls_); return true;
    default: return false;
  }
}

std::uint8_t Pc::read8(std::uint16_t segment, std::uint16_t offset) const {
  return machine_.memory()[linearAddress(segment, offset)];
}

// The offset wraps within the segment: a word at offset FFFFh takes its high byte from offset
// 0000h. The byte runs further down go on linearly instead.
std::uint16_t Pc::read16(std::uint16_t segment, std::uint16_t offset) const {
  return makeWord(read8(segment, static_cast<std::uint16_t>(offset + 1)), read8(segment, offset));
}

// The low word comes first: bytes 78 56 34 12 read as 12345678h.
std::uint32_t Pc::read32(std::uint16_t segment, std::uint16_t offset) const {
  return read16(segment, offset) |
         (static_cast<std::uint32_t>(read16(segment, static_cast<std::uint16_t>(offset + 2))) << 16);
}

void Pc::write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  machine_.memory()[linearAddress(segment, offset)] = value;
}

void Pc::write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  write8(segment, offset, lowByte(value));
  write8(segment, static_cast<std::uint16_t>(offset + 1), highByte(value));
}

void Pc::write32(std::uint16_t segment, std::uint16_t offset, std::uint32_t value) {
  write16(segment, offset, static_cast<std::uint16_t>(value));
  write16(segment, static_cast<std::uint16_t>(offset + 2), static_cast<std::uint16_t>(value >> 16));
}

namespace {

// The runs of [segment:offset, + size) in linear memory: one up to the end of
// memory, the rest from address 0. copy(linear, done, run) moves one.
template <class Copy>
void eachRun(std::uint16_t segment, std::uint16_t offset, std::size_t size, Copy copy) {
  // For 32 bytes at FFFF:0000 the start is FFFF0h: the first run copies 16 bytes up to the end of
  // memory, the second copies 16 from address 0. A size of 0 copies nothing.
  std::uint32_t at = linearAddress(segment, offset);
  for (std::size_t done = 0; done < size; at = 0) {
    const std::size_t run = std::min<std::size_t>(size - done, kMemoryBytes - at);
    copy(at, done, run);
    done += run;
  }
}

}  // namespace

void Pc::write(std::uint16_t segment, std::uint16_t offset, std::span<const std::uint8_t> bytes) {
  std::span<std::uint8_t> memory = machine_.memory();
  eachRun(segment, offset, bytes.size(), [&](std::uint32_t at, std::size_t done, std::size_t run) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), run, memory.begin() + at);
  });
}

void Pc::readInto(std::uint16_t segment, std::uint16_t offset, std::span<std::uint8_t> out) const {
  std::span<const std::uint8_t> memory = machine_.memory();
  eachRun(segment, offset, out.size(), [&](std::uint32_t at, std::size_t done, std::size_t run) {
    std::copy_n(memory.begin() + at, run, out.begin() + static_cast<std::ptrdiff_t>(done));
  });
}

std::vector<std::uint8_t> Pc::read(std::uint16_t segment, std::uint16_t offset, std::size_t size) const {
  std::vector<std::uint8_t> bytes(size);
  readInto(segment, offset, bytes);
  return bytes;
}

// Rewritten before every call: the code under test may have written over it.
void Pc::placeReturnTrap() {
  // The HLT and the address given to the machine must name the same place, since the far return
  // lands there.
  write8(kReturnTrapSegment, kReturnTrapOffset, kHaltInstruction);
  machine_.setReturnTrap(linearAddress(kReturnTrapSegment, kReturnTrapOffset));
}

RunResult Pc::farCall(std::uint16_t segment, std::uint16_t offset, Registers in) {
  placeReturnTrap();
  // The far return address, as CALL FAR pushes it: segment first, then offset.
  const auto sp = static_cast<std::uint16_t>(kCallerStackTop - 4);
  // With the stack top at F000h, SP is EFFCh: the offset lies there and the segment at EFFEh. A
  // plain RETF pops both and leaves SP at F000h.
  write16(kCallerStackSegment, sp, kReturnTrapOffset);
  write16(kCallerStackSegment, static_cast<std::uint16_t>(sp + 2), kReturnTrapSegment);

  Registers start = in;
  start.cs = segment;
  start.ip = offset;
  start.ss = kCallerStackSegment;
  start.sp = sp;
  // The registers are set after the reset, so that the reset cannot undo them.
  machine_.resetCpu();
  machine_.setRegisters(start);
  return machine_.run();
}

// Nothing has run, so the registers are simply those the machine held before.
RunResult Pc::refuseBoot(std::string error) const {
  RunResult result;
  result.reason = StopReason::noBootSignature;
  result.registers = machine_.registers();
  result.error = std::move(error);
  return result;
}

RunResult Pc::powerOn(std::uint8_t drive) {
  // Drops the trap a former farCall may have left; boot code has no caller to return to.
  machine_.setReturnTrap(std::nullopt);
  std::span<std::uint8_t> sector = machine_.memory().subspan(kBootSectorLinear, kSectorBytes);
  // The sector is read straight into the machine's memory, so one refused for its signature still
  // stays at 7C00h.
  const std::uint8_t status = readBootSector(disk_, drive, sector);
  if (status != 0) {
    return refuseBoot("the boot sector of drive " + hexByte(drive) + "h could not be read (status " +
                      hexByte(status) + "h): not started");
  }
  // Looked at only after a good read, since old memory contents could carry a signature too.
  if (!hasBootSignature(sector)) {
    return refuseBoot("the boot sector of drive " + hexByte(drive) +
                      "h lacks the signature 55h AAh: not started");
  }
  Registers start;
  start.cs = kBootSegment;
  start.ip = kBootOffset;
  start.ss = kBootSegment;
  // The stack grows down from just below the boot code: the first word pushed lands at 7BFEh.
  start.sp = kBootOffset;
  // Sets DL to the drive and DH to 0: drive 80h gives DX 0080h.
  start.dx = drive;
  start.flags = kAlwaysOnFlags | kInterruptFlag;
  machine_.resetCpu();
  machine_.setRegisters(start);
  return machine_.run();
}

}  // namespace kavrex::platform

#pragma once
// The assembled PC: the machine with its BIOS services (screen, keyboard,
// wait, disks), far calls into a block loaded at a segment, and power-on
// from a drive.
//
// Far calls use memory the machine keeps for itself: the return trap (a HLT)
// at F000:0000 and the caller's stack below 9000:F000. Blocks are loaded
// elsewhere, below 9000:0000.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/bios/bios_call_log.hpp"
#include "platform/bios/keyboard.hpp"
#include "platform/bios/video.hpp"
#include "platform/bios/wait_clock.hpp"
#include "platform/cpu/machine.hpp"

namespace kavrex::platform {

class BiosDisk;

inline constexpr std::uint16_t kReturnTrapSegment = 0xF000;
inline constexpr std::uint16_t kReturnTrapOffset = 0x0000;
inline constexpr std::uint16_t kCallerStackSegment = 0x9000;
inline constexpr std::uint16_t kCallerStackTop = 0xF000;

class Pc {
 public:
  explicit Pc(BiosDisk& disk);
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // 1 MiB, linear.
  std::span<std::uint8_t> memory() { return machine_.memory(); }
  std::uint8_t read8(std::uint16_t segment, std::uint16_t offset) const;
  std::uint16_t read16(std::uint16_t segment, std::uint16_t offset) const;
  std::uint32_t read32(std::uint16_t segment, std::uint16_t offset) const;
  void write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
  void write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
  void write32(std::uint16_t segment, std::uint16_t offset, std::uint32_t value);
  // Byte runs go on linearly from segment:offset (wrapping at 1 MiB), so a
  // run may pass the end of the segment, as a block image longer than 64 KiB
  // would.
  void write(std::uint16_t segment, std::uint16_t offset, std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> read(std::uint16_t segment, std::uint16_t offset, std::size_t size) const;
  // The same, into the caller's buffer: as many bytes as `out` holds.
  void readInto(std::uint16_t segment, std::uint16_t offset, std::span<std::uint8_t> out) const;

  BiosDisk& disk() { return disk_; }
  Video& video() { return video_; }
  Keyboard& keyboard() { return keyboard_; }
  WaitClock& wait() { return wait_; }
  const BiosCallLog& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  std::string debugPort() const { return machine_.debugPort(); }
  Machine& machine() { return machine_; }

  // Instructions one run may execute before it is stopped as endless.
  void setInstructionBudget(std::uint64_t instructions) { machine_.setInstructionBudget(instructions); }
  // Lets a power-on run go on past the hand-off to a loaded boot sector, so
  // that boot sector can report and halt; the hand-off is still recorded.
  void setContinueAfterHandOff(bool enabled) { machine_.setContinueAfterHandOff(enabled); }
  // The registers when control reached 0000:7C00 after a load there.
  const std::optional<Registers>& handOffRegisters() const { return machine_.handOffRegisters(); }
  // Where the sector that a hand-off starts was read from.
  const std::optional<BootSectorLoad>& handOffSector() const { return machine_.lastBootSectorLoad(); }

  // Calls segment:offset with `in`'s general registers, DS, ES and flags; CS,
  // IP, SS and SP are the call's own. The entry's far return lands on the
  // machine's trap and ends the run (`returned`); the result holds the
  // registers as the entry left them.
  RunResult farCall(std::uint16_t segment, std::uint16_t offset, Registers in);

  // Boots from the drive as a BIOS does: sector 1 (CHS 0/0/1) to 0000:7C00;
  // when it ends with 55h AAh, a jump there with DL = drive, SS:SP 0000:7C00
  // and interrupts on. A sector that cannot be read or lacks the signature
  // is not started (`noBootSignature`, the error says which).
  RunResult powerOn(std::uint8_t drive);

 private:
  bool serviceInterrupt(std::uint8_t number);
  void placeReturnTrap();
  RunResult refuseBoot(std::string error) const;

  BiosDisk& disk_;
  Machine machine_;
  Video video_;
  Keyboard keyboard_;
  WaitClock wait_;
  BiosCallLog calls_;
};

}  // namespace kavrex::platform

#pragma once
// INT 13h of the emulated PC over BiosDisk: unpacks the registers, the
// buffers in emulated memory and the disk address packet, calls the disk
// service, packs the reply (CF, AH, AL, BX, CX, DX) and logs the call.

#include "platform/bios_call_log.hpp"
#include "platform/bios_disk.hpp"
#include "platform/machine.hpp"

namespace kavrex::platform {

inline constexpr std::uint8_t kDiskInterrupt = 0x13;

// Functions 02h, 03h, 08h, 41h, 42h, 43h. Every other function (00h reset
// included: the boot code never resets) answers carry set, AH = 01h. A buffer
// that runs past the end of memory is refused with AH = 09h before any
// sector moves. A read into 0000:7C00 is told to the machine (hand-off watch).
void serviceDisk(Machine& machine, BiosDisk& disk, BiosCallLog& log);

}  // namespace kavrex::platform

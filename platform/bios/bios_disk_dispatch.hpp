#pragma once
// INT 13h of the emulated PC over BiosDisk: unpacks the registers, the
// buffers in emulated memory and the disk address packet, calls the disk
// service, packs the reply (CF, AH, AL, BX, CX, DX) and logs the call.

#include <cstdint>
#include <span>

#include "common/bios_disk_calls.hpp"
#include "platform/bios/bios_call_log.hpp"
#include "platform/cpu/machine.hpp"

namespace kavrex::platform {

class BiosDisk;

// Functions 02h, 03h, 08h, 41h, 42h, 43h. Every other function (00h reset
// included: the boot code never resets) answers carry set, AH = 01h. A buffer
// that runs past the end of memory is refused with AH = 09h before any
// sector moves. A read into 0000:7C00 is told to the machine (hand-off watch).
void serviceDisk(Machine& machine, BiosDisk& disk, BiosCallLog& log);

// The BIOS's own read at power-on: sector 1 (CHS 0/0/1) of the drive into
// `sector` (512 bytes). Not a call of the boot code, so not logged. Returns
// the status, 0 for success.
std::uint8_t readBootSector(BiosDisk& disk, std::uint8_t drive, std::span<std::uint8_t> sector);

}  // namespace kavrex::platform

#pragma once
// What boot code a drive holds: kavrex's own blocks, told by the carried
// images, and the loaders users meet, each told by the texts it shows (its
// own marks; none of their code is kept here). Pure functions over sector
// bytes.

#include <cstdint>
#include <span>
#include <string>

#include "platform/drives/drive_map.hpp"

namespace kavrex::tool {

// Sector 1's boot code, as --list-drives and the install's target line name
// it: "kavrex V2 'kavrex200', checksum of sectors 2-14 valid", "kavrex V1",
// "zeros", "GRUB 2 (boot.img)", "SYSLINUX (mbr.bin)", "install-mbr",
// "DOS/Windows MBR" or "other boot code". extraSectors: sectors 2 to 14 as
// read (empty when they could not be), for the V2 block's signature and
// checksum.
std::string bootCodeName(std::span<const std::uint8_t> sectorOne,
                         std::span<const std::uint8_t> extraSectors);

// Whether sector 1 holds the code of the V1 block or the V2 MBR stage.
bool isKavrexBootCode(std::span<const std::uint8_t> sectorOne);

// Reads sector 1 and sectors 2 to 14 of the drive from its host file
// (silently: a sector that cannot be read is only named so) and names the
// boot code.
std::string bootCodeOfDrive(platform::DriveMap& drives, std::uint8_t drive);

// What a known loader keeps in sectors 2 to 14 ("GRUB 2 core image"), told
// by the first of them; empty when nothing is recognised.
std::string extraAreaName(std::span<const std::uint8_t> sectorTwo);

}  // namespace kavrex::tool
